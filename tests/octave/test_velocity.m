% Velocity v on every ensemble function and recorder, in a struct and in a
% spin table: a bipolar gradient gives a moving spin the phase-contrast
% phase in closed form, on equal steps and on steps of given lengths; v = 0
% gives the bits of spins without v; every thread count gives the same bits.

% Lobes +g over [0, T] and -g over [T, 2T]: first moment m1 = -g*T^2, and a
% step turns M by -2*pi*bz*dt, so a spin at r + v*t gathers the phase
% -2*pi*(m1.v) = 2*pi*T^2*(g.v), whatever r.
T = 2^-9;
g = [3000 -2000 1500];
half = 64;
equal = make_pulse(2 * T, zeros(1, 2 * half), zeros(1, 2 * half), ...
                   [g(1) * ones(1, half), -g(1) * ones(1, half)], ...
                   [g(2) * ones(1, half), -g(2) * ones(1, half)], ...
                   [g(3) * ones(1, half), -g(3) * ones(1, half)]);
lengths = equal;
lengths.tp = [repmat([3 5] * T / 256, 1, 32), repmat([1 7] * T / 256, 1, 32)];

n = 13;
r = [linspace(-0.02, 0.03, n)', 0.01 * cos(1:n)', -0.015 * ones(n, 1)];
v = [linspace(-0.8, 1.1, n)', 0.4 * sin(1:n)', 0.2 * ones(n, 1)];
v(4, :) = 0;
spins = repmat(make_spin('M', [1 0 0]), 1, n);
for i = 1:n
  spins(i).r = r(i, :);
  spins(i).v = v(i, :);
end
table = SpinTable('r', r, 'M', [1 0 0], 'v', v);
want = 2 * pi * T^2 * (v * g');

flat = @(out) reshape([out.M], 3, []);
% Each function, with its results' count.
runs = {
  'SimEnsemble',           1, @(s, p, varargin) SimEnsemble(s, p, varargin{:})
  'SimEnsembleComplex',    1, @(s, p, varargin) SimEnsembleComplex(s, p, varargin{:})
  'SimEnsembleIdeal',      1, @(s, p, varargin) SimEnsembleIdeal(s, p, varargin{:})
  'SimEnsembleMultiTx',    1, @(s, p, varargin) SimEnsembleMultiTx(s, p, varargin{:})
  'RecordEnsemble',        2, @(s, p, varargin) RecordEnsemble(s, p, varargin{:})
  'RecordEnsembleUniform', 2, @(s, p, varargin) RecordEnsembleUniform(s, p, Inf, Inf, 1, ...
                                                                      varargin{:})
  'RecordPrecession',      3, @(s, p, varargin) RecordPrecession(s, p, varargin{:})
};

for k = 1:size(runs, 1)
  run = runs{k, 3};
  for pulse = {equal, lengths}
    p = pulse{1};
    for form = {spins, table}
      out = run(form{1}, p);
      if isstruct(out)
        out = flat(out);
      else
        out = out(4:6, :);
      end
      got = out(1, :) + 1i * out(2, :);
      assert(max(abs(got - exp(1i * want'))) < 1e-12, '%s: phase-contrast phase', runs{k, 1});
    end
  end

  % v = 0 is no v, to the bit; a table of 16 rows with v = 0 is one of 13.
  still = rmfield(spins, 'v');
  zero = spins;
  for i = 1:n
    zero(i).v = [0 0 0];
  end
  assert(isequal(flat(run(zero, lengths)), flat(run(still, lengths))), '%s: v = 0', runs{k, 1});
  stillTable = SpinTable('r', r, 'M', [1 0 0]);
  zeroTable = SpinTable('r', r, 'M', [1 0 0], 'v', 0 * v);
  out = run(zeroTable, lengths);
  assert(isequal(out(1:13, :), run(stillTable, lengths)), '%s: table v = 0', runs{k, 1});

  % Many moving spins, threads or not: the same bits, signal included.
  many = repmat(table, 1, 300);
  many(14, :) = many(14, :) .* linspace(0.5, 1.5, size(many, 2));
  one = cell(1, runs{k, 2});
  four = one;
  [one{:}] = run(many, equal);
  [four{:}] = run(many, equal, 'Threads', 4);
  assert(isequal(one, four), '%s: threads', runs{k, 1});
end
