function [F, edges] = slr_filter(N, tbw, d1, d2, phase)
  % The filter F (1 x N, real) of the SLR design: its response
  % sum(F(k+1)*exp(-1i*w*k)) within 1 +- d1 over the passband and under d2
  % over the stopband, the bands centred on w = pi*tbw/N (half the
  % bandwidth tbw/tp) and apart by the transition the ripples need: Herrmann's
  % estimate d_inf(d1, d2)/N of a Parks-McClellan filter, widened until the
  % ripples, measured on a grid 32 times as fine as the taps, hold with 3
  % percent to spare (for the toolbox's steps, which turn about RF and
  % offset at once where the SLR transform takes one after the other).
  % 'linear': the equiripple filter itself. 'minimum': the spectral factor
  % of an equiripple filter of 2N - 1 taps (passband ripple 2*d1, stopband
  % d2^2/2, raised to be nowhere negative), which keeps the ripples of the
  % magnitude with a sharper transition; 'maximum': that, time-reversed.
  % edges = [wp ws], rad per sample.
  if strcmp(phase, 'linear')
    dp = d1;
    ds = d2;
    L = N;
    taps = 1;
  else
    dp = 2 * d1;
    ds = d2 ^ 2 / 2;
    L = 2 * N - 1;
    taps = 2;
  end
  w = d_inf(dp, ds) / taps / tbw;
  best = [];
  tried = zeros(0, 2);   % w, log of the excess
  for attempt = 1:12
    edges = pi * tbw / N * [1 - w, 1 + w];
    if edges(1) <= 0 || edges(2) >= pi
      break;
    end
    h = remez_lowpass(L, edges(1), edges(2), dp / ds);
    if strcmp(phase, 'linear')
      F = h;
    else
      F = spectral_factor(h, N, ds);
    end
    [F, e1, e2] = level(F, edges);
    excess = max(e1 / d1, e2 / d2) / 0.97;
    if excess <= 1 && (isempty(best) || w < best.w)
      best = struct('F', F, 'edges', edges, 'w', w);
      if excess > 0.9
        break;   % within a tenth of the ripples: as narrow as it gets
      end
    end
    tried(end + 1, :) = [w, log(excess)];
    w = next_width(tried, best);
  end
  F = [];
  if ~isempty(best)
    F = best.F;
    edges = best.edges;
    if strcmp(phase, 'maximum')
      F = fliplr(F);
    end
  end
end

function w = next_width(tried, best)
  % The ripples fall about exponentially as the transition widens: the
  % next width by the secant of log(excess) through the two tries nearest
  % to the ripples (aiming a little inside them), kept between the widest
  % failure and the narrowest success.
  [~, order] = sort(abs(tried(:, 2) + 0.05));
  t = tried(order(1:min(2, end)), :);
  if size(t, 1) < 2 || t(1, 1) == t(2, 1)
    w = t(1, 1) * (1 + 0.1 * sign(t(1, 2) + 0.05) * max(1, min(4, abs(t(1, 2)))));
  else
    slope = (t(2, 2) - t(1, 2)) / (t(2, 1) - t(1, 1));
    w = t(1, 1) - (t(1, 2) + 0.05) / slope;
  end
  fail = tried(tried(:, 2) > 0, 1);
  lo = max([0; fail]);
  hi = Inf;
  if ~isempty(best)
    hi = best.w;
  end
  if ~(w > lo && w < hi)
    if isfinite(hi)
      w = (lo + hi) / 2;
    else
      w = 1.5 * lo;
    end
  end
end

function F = spectral_factor(h, N, ds)
  % The minimum-phase F of N taps with |F|^2 the response of h (2N - 1 taps,
  % linear phase) raised by its stopband ripple, so nowhere negative.
  L = 2 ^ (nextpow2(numel(h)) + 6);
  w = 2 * pi * (0:L - 1) / L;
  A = real(fft(h, L) .* exp(1i * w * (numel(h) - 1) / 2));
  A = max(A + max(ds, -min(A)), 1e-300);
  F = real(min_phase(sqrt(A), N));
end

function [F, e1, e2] = level(F, edges)
  % F scaled to a passband centred on 1, and its ripples there (e1) and in
  % the stopband (e2), measured on a fine grid.
  L = 2 ^ (nextpow2(numel(F)) + 5);
  w = 2 * pi * (0:L / 2) / L;
  H = abs(fft(F, L));
  H = H(1:L / 2 + 1);
  pass = H(w <= edges(1));
  stop = H(w >= edges(2));
  c = (max(pass) + min(pass)) / 2;
  F = F / c;
  e1 = (max(pass) - min(pass)) / 2 / c;
  e2 = max(stop) / c;
end

function d = d_inf(d1, d2)
  % Herrmann, Rabiner and Chan's estimate of (transition width, cycles per
  % sample) x (taps) for an equiripple filter of ripples d1 and d2.
  l1 = log10(d1);
  l2 = log10(d2);
  d = (5.309e-3 * l1 ^ 2 + 7.114e-2 * l1 - 0.4761) * l2 - (2.66e-3 * l1 ^ 2 + 0.5941 * l1 + 0.4278);
end
