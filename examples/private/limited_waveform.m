function [rf, u] = limited_waveform(z, limit)
  % The waveform of the unbounded variables z (real parts of u, then
  % imaginary parts): rf = limit*u./sqrt(1 + |u|.^2), a smooth map onto the
  % disc |rf| < limit that keeps the phase of u. Returns u too.
  N = numel(z) / 2;
  u = z(1:N).' + 1i * z(N+1:end).';
  rf = limit * u ./ sqrt(1 + abs(u) .^ 2);
end
