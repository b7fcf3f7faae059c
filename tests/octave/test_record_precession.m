% RecordPrecession through the real host.

% One spin at offset cs + x*Gx, with T2 decay and T1 recovery: the sums at
% the start of each step are the closed form at t = k*dt, and Mz after N
% steps is M0 + (Mz - M0)*E1^N. The RF, B0, B1 and RS would change that if
% they were applied.
N = 100; tp = 5e-3; dt = tp / N; T1 = 3e-3; T2 = 2e-3; M0 = 1.5;
spin = make_spin('M', [0.6 -0.8 0.2], 'cs', 30, 'r', [2 0 0], 'T1', T1, 'T2', T2, ...
                 'M0', M0, 'B0', 400, 'B1', 0, 'RS', 0);
pulse = make_pulse(tp, 1e4 * ones(1, N), NaN(1, N), 10 * ones(1, N));
[out, sx, sy] = RecordPrecession(spin, pulse);
t = (0:N-1) * dt;
assert(size(sx), [1 N]);
assert(size(sy), [1 N]);
assert(isreal(sx) && isreal(sy));
assert(sx + 1i * sy, (0.6 - 0.8i) * exp(-2i * pi * 50 * t - t / T2), 1e-13);
assert(out.M(3), M0 + (0.2 - M0) * exp(-dt / T1)^N, 1e-14);

% The arguments, and a variable sharing their data, are unchanged; a
% complex M keeps its imaginary parts.
spins = repmat(spin, 1, 3);
spins(2).M = [0 1 0] + 1i * [1 2 3];
alias = spins;
before = spins(2).M;
[out, sx, sy] = RecordPrecession(spins, pulse);
assert(spins(2).M, before);
assert(alias(2).M, before);
assert(imag(out(2).M), [1 2 3]);
assert(sx(1), 0.6 + 0 + 0.6, 1e-15);
assert(sy(1), -0.8 + 1 - 0.8, 1e-15);

% No steps: empty rows; Mz kept, Mx and My to rounding.
[out, sx, sy] = RecordPrecession(spin, make_pulse(1e-3, zeros(1, 0)));
assert(size(sx), [1 0]);
assert(size(sy), [1 0]);
assert(out.M, spin.M, 1e-16);

% Bad input raises errors with identifiers.
expect_error('RecordPrecession:nargin', @RecordPrecession, spin);
expect_error('RecordPrecession:tooFewFields', @RecordPrecession, ...
             struct('r', [0 0 0], 'M', [1 0 0], 'cs', 0, 'T1', 1, 'T2', 1), pulse);
expect_error('RecordPrecession:tooShort', @RecordPrecession, make_spin('M', [1 0]), pulse);
short = pulse; short.Gz = [1 2];
expect_error('RecordPrecession:tooShort', @RecordPrecession, spin, short);
expect_error('RecordPrecession:notStruct', @RecordPrecession, spin, 1);
try
  [a, b, c, d] = RecordPrecession(spin, pulse);
  error('test:noError', 'four results accepted');
catch err
  assert(strcmp(err.identifier, 'RecordPrecession:nargout'));
end
