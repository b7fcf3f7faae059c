function [v, g] = limited_cost(z, d)
  % The objective for fminunc: v = -J of the waveform limited_waveform(z,
  % d.limit), J the design cost of RfCostGradient, and g its gradient with
  % respect to z, by the chain rule through the map. With s = 1/sqrt(1 +
  % |u|^2) and G = dJ/drf (real part by the real part of rf, imaginary by
  % the imaginary), dJ/du = limit*s.*(G - s.^2.*real(conj(G).*u).*u).
  %
  % Every call is recorded: limited_cost('reset') clears the record, and
  % limited_cost('record') returns it, one row per call: the cost J and
  % whether the gradient was asked for (1) or the cost alone (0).
  persistent record
  if ischar(z)
    if strcmp(z, 'reset')
      record = zeros(0, 2);
    end
    v = record;
    return;
  end
  [rf, u] = limited_waveform(z, d.limit);
  if nargout < 2
    J = RfCostGradient(rf, d.tp, d.f, d.sc, d.targets, d.mu);
  else
    [J, G] = RfCostGradient(rf, d.tp, d.f, d.sc, d.targets, d.mu);
    s = 1 ./ sqrt(1 + abs(u) .^ 2);
    Gu = d.limit * s .* (G - s .^ 2 .* real(conj(G) .* u) .* u);
    g = -[real(Gu).'; imag(Gu).'];
  end
  v = -J;
  record(end + 1, :) = [J, nargout > 1];
end
