% RfCostGradient through the real host: the cost against an independent
% computation with matrix exponentials, the gradient against central
% differences at large step angles, the cost OptimizeRf prints, bad input.

% Random waveform of 12 steps over 1 ms, samples up to some 4 kHz: step
% angles 2*pi*|B|*dt up to some 3 rad.
rand('seed', 3); randn('seed', 3);
N = 12; tp = 1e-3; dt = tp / N;
rf = 6000 * (rand(1, N) - 0.5) + 6000i * (rand(1, N) - 0.5);
f = [-400 0 650]; sc = [0.7 1.2];
targets = cell(numel(sc), numel(f));
for k = 1:numel(targets)
  t = randn(1, 2) + 1i * randn(1, 2);
  targets{k} = t / norm(t);
end
mu = 3e-6;
keep = rf;

% The cost from the 2 x 2 matrices: a step turns the spinor by
% expm(1i*pi*dt*(bx*sx + by*sy + bz*sz)), the sense of every simulator.
sx = [0 1; 1 0]; sy = [0 -1i; 1i 0]; sz = [1 0; 0 -1];
R2 = zeros(size(targets));
for i = 1:numel(sc)
  for o = 1:numel(f)
    X = [1; 0];
    for j = 1:N
      B = [sc(i) * real(rf(j)), sc(i) * imag(rf(j)), f(o)];
      X = expm(1i * pi * dt * (B(1) * sx + B(2) * sy + B(3) * sz)) * X;
    end
    R2(i, o) = real(X' * targets{i, o}(:)) ^ 2;
  end
end
expected = mean(R2(:)) - mu * dt * sum(abs(rf) .^ 2);
[J, g] = RfCostGradient(rf, tp, f, sc, targets, mu);
assert(abs(J - expected) < 1e-12);   % 12 steps of rounding, and expm's
assert(size(g), [1 N]);
assert(isequal(rf, keep));
assert(RfCostGradient(rf, tp, f, sc, targets, mu) == J);
assert(max(2 * pi * dt * abs(rf) * max(sc)) > 2);

% Central differences of the cost: h = 1e-3 Hz leaves truncation
% (~h^2*(2*pi*dt)^3) and rounding (~1e-16/h) far below 1e-6 of the
% gradient's scale (2*pi*dt*sc, some 1e-3 per Hz).
h = 1e-3;
fd = zeros(1, N);
for j = 1:N
  e = zeros(1, N); e(j) = h;
  dx = (RfCostGradient(rf + e, tp, f, sc, targets, mu) - ...
        RfCostGradient(rf - e, tp, f, sc, targets, mu)) / (2 * h);
  dy = (RfCostGradient(rf + 1i * e, tp, f, sc, targets, mu) - ...
        RfCostGradient(rf - 1i * e, tp, f, sc, targets, mu)) / (2 * h);
  fd(j) = dx + 1i * dy;
end
err = max(abs([real(g - fd), imag(g - fd)])) / max(abs([real(g), imag(g)]));
assert(err < 1e-6, sprintf('gradient off by %g of its largest component', err));

% With mu = 0 the cost is what OptimizeRf prints for an iteration that
% leaves the waveform unchanged (kappa = 0), to the print's 5 decimals.
text = evalc('OptimizeRf(rf, tp, f, sc, targets, 1, 0, 1, 1e4, 0);');
shown = sscanf(text, 'Iteration 1, cost %f');
assert(abs(RfCostGradient(rf, tp, f, sc, targets, 0) - shown) <= 5e-6);

% A real waveform and the same one as complex give the same; no steps, no
% penalty: every spin stays at (1, 0).
real0 = real(rf);
[Ja, ga] = RfCostGradient(real0, tp, f, sc, targets, mu);
[Jb, gb] = RfCostGradient(complex(real0, 0), tp, f, sc, targets, mu);
assert(Ja == Jb && isequal(ga, gb));
[J0, g0] = RfCostGradient(zeros(1, 0), tp, 0, 1, {[0.6 0.8i]}, mu);
assert(abs(J0 - 0.36) < 1e-15);
assert(size(g0), [1 0]);

% On threads: the same bits for every count, the cost alone included.
[Jt, gt] = RfCostGradient(rf, tp, f, sc, targets, mu, 'Threads', 3);
assert(Jt == J && isequal(gt, g));
assert(RfCostGradient(rf, tp, f, sc, targets, mu, 'threads', 0) == J);

% Bad input: OptimizeRf's reasons for the same arguments.
z = zeros(1, 8);
good = {z, 1e-3, 0, 1, {[1 0]}, 0};
bad = @(k, v) [good(1:k-1), {v}, good(k+1:end)];
expect_error('RfCostGradient:nargin', @RfCostGradient, good{1:5});
expect_error('RfCostGradient:notDouble', @RfCostGradient, bad(1, int32(z)){:});
expect_error('RfCostGradient:tooShort', @RfCostGradient, bad(3, []){:});
expect_error('RfCostGradient:notCell', @RfCostGradient, bad(5, [1 0]){:});
expect_error('RfCostGradient:badOption', @RfCostGradient, good{:}, 'Threads', 1.5);
expect_error('RfCostGradient:badOption', @RfCostGradient, good{:}, 'Threads', false);
expect_error('RfCostGradient:badOption', @RfCostGradient, good{:}, 'Progress', 2);
expect_error('RfCostGradient:nargin', @RfCostGradient, good{:}, 'Threads');
expect_error('RfCostGradient:badShape', @RfCostGradient, bad(5, {[1 0], [1 0]}){:});
expect_error('RfCostGradient:tooShort', @RfCostGradient, bad(5, {1}){:});
expect_error('RfCostGradient:notDouble', @RfCostGradient, bad(6, true){:});
try
  [a, b, c] = RfCostGradient(good{:});
  error('test:noError', 'three results were given');
catch err
  assert(strcmp(err.identifier, 'RfCostGradient:nargout'));
end
args = bad(3, []);
message = '';
try
  RfCostGradient(args{:});
catch err
  message = err.message;
end
assert(strcmp(message, 'RfCostGradient: argument 3 (offsets) has 0 values, 1 is needed'));
