function [h, delta] = remez_lowpass(L, wp, ws, K)
  % The equiripple (Parks-McClellan) linear-phase low-pass filter of L taps,
  % passband [0, wp] and stopband [ws, pi] (rad per sample), its stopband
  % error weighted K times the passband's: the passband ripple is delta, the
  % stopband's delta/K. The Remez exchange on the amplitude as a polynomial
  % in x = cos(w), evaluated in barycentric form so that long filters stay
  % well conditioned. h is a real 1 x L row, symmetric.
  odd = mod(L, 2) == 1;
  if odd
    r = (L - 1) / 2 + 1;   % cos(k*w), k = 0 .. r-1
  else
    r = L / 2;             % cos(w/2) * cos(k*w): the amplitude is 0 at pi
  end
  % The grid, about 16 points per extremum, in proportion to each band.
  n = 16 * (r + 1);
  top = pi;
  if ~odd
    top = pi * (1 - 0.5 / n);   % the weight cos(w/2) vanishes at pi
  end
  np = max(8, round(n * wp / (wp + top - ws)));
  w = [linspace(0, wp, np), linspace(ws, top, max(8, n - np))];
  pass = [true(1, np), false(1, numel(w) - np)];
  Q = ones(size(w));
  if ~odd
    Q = cos(w / 2);
  end
  D = double(pass) ./ Q;
  W = (pass + K * ~pass) .* Q;
  x = cos(w);
  ext = round(linspace(1, numel(w), r + 1));
  delta = 0;
  for iteration = 1:100
    [delta, A] = remez_fit(x, D, W, ext);
    E = W .* (D - A);
    next = remez_extrema(E, pass, r + 1);
    if numel(next) < r + 1
      break;   % the set cannot grow: the error alternates no further
    end
    % Levelled to a millionth, or the set settled: the exchange is done.
    converged = max(abs(E)) - abs(delta) <= 1e-6 * abs(delta) || isequal(next, ext);
    ext = next;
    if converged
      break;
    end
  end
  delta = abs(delta);
  % The taps from the amplitude at L equally spaced frequencies.
  wk = 2 * pi * (0:L - 1) / L;
  [~, ~, Ak] = remez_fit(x, D, W, ext, cos(wk));
  Hk = Ak .* cos(wk / 2) .^ (~odd) .* exp(-1i * wk * (L - 1) / 2);
  h = real(ifft(Hk));
  h = (h + fliplr(h)) / 2;
end

function [delta, A, Aat] = remez_fit(x, D, W, ext, xat)
  % The levelled error delta on the extremal set and the amplitude through
  % it, on the grid (A) and at further points xat (Aat).
  xe = x(ext);
  m = numel(xe);
  sign = (-1) .^ (0:m - 1);
  [lw, sw] = log_weights(xe);
  b = sw .* exp(lw - max(lw));   % the smallest may underflow: they weigh nothing here
  delta = sum(b .* D(ext)) / sum(b .* sign ./ W(ext));
  nodes = xe(1:m - 1);
  values = D(ext(1:m - 1)) - sign(1:m - 1) * delta ./ W(ext(1:m - 1));
  [lw, sw] = log_weights(nodes);
  A = barycentric(nodes, values, lw, sw, x);
  Aat = [];
  if nargin > 4
    Aat = barycentric(nodes, values, lw, sw, xat);
  end
end

function [lw, sw] = log_weights(xe)
  % The barycentric weights 1/prod(xe(k) - xe(j)), j ~= k, as logarithm of
  % the magnitude and sign: for hundreds of nodes, bunched where the bands
  % are narrow, they span more than the range of doubles.
  n = numel(xe);
  lw = zeros(1, n);
  sw = ones(1, n);
  chunk = max(1, floor(4e6 / n));
  for first = 1:chunk:n
    k = first:min(n, first + chunk - 1);
    d = xe(:) - xe(k);
    d(k + (0:numel(k) - 1) * n) = 1;
    lw(k) = -sum(log(abs(d)), 1);
    sw(k) = prod(sign(d), 1);
  end
end

function v = barycentric(nodes, values, lw, sw, x)
  % The polynomial through (nodes, values) at x, in the second barycentric
  % form, each point's terms scaled by their largest so that none
  % overflows and the ones that matter there do not underflow.
  v = zeros(size(x));
  chunk = max(1, floor(4e6 / numel(nodes)));
  for first = 1:chunk:numel(x)
    k = first:min(numel(x), first + chunk - 1);
    d = x(k).' - nodes;
    [hit, at] = min(abs(d), [], 2);
    L = lw - log(abs(d));
    c = (sw .* sign(d)) .* exp(L - max(L, [], 2));
    v(k) = ((c * values.') ./ sum(c, 2)).';
    exact = hit == 0;
    v(k(exact)) = values(at(exact));
  end
end

function ext = remez_extrema(E, pass, m)
  % The next extremal set: the local extrema of the error in each band (its
  % edges included), merged so that the signs alternate (of two neighbours
  % of one sign the larger kept), then thinned to m: the smallest goes with
  % the smaller of its two neighbours (which then share a sign), or alone
  % at an end.
  n = numel(E);
  left = [0, E(1:n - 1)];
  right = [E(2:n), 0];
  edge_l = [true, pass(2:n) ~= pass(1:n - 1)];
  edge_r = [pass(1:n - 1) ~= pass(2:n), true];
  up = E > 0 & (E >= left | edge_l) & (E >= right | edge_r);
  down = E < 0 & (E <= left | edge_l) & (E <= right | edge_r);
  k = find(up | down);
  group = cumsum([1, sign(E(k(2:end))) ~= sign(E(k(1:end - 1)))]);
  [~, order] = sortrows([group(:), -reshape(abs(E(k)), [], 1)]);
  g = group(order);
  first = [true; diff(g(:)) ~= 0];
  ext = sort(reshape(k(order(first)), 1, []));
  while numel(ext) > m
    a = abs(E(ext));
    [~, j] = min(a);
    if numel(ext) == m + 1 || j == 1 || j == numel(ext)
      if a(1) < a(end)
        ext(1) = [];
      else
        ext(end) = [];
      end
    elseif a(j - 1) < a(j + 1)
      ext([j - 1, j]) = [];
    else
      ext([j, j + 1]) = [];
    end
  end
end
