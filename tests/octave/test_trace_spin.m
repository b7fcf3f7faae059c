% The single-spin tracers through the real host: TraceSpin, TraceSpinReverse,
% TraceSpinDecay, TraceSpinField.

% Nutation under 250 Hz for 1 ms: column k is (0, sin(a k), cos(a k)).
N = 10;
pulse = make_pulse(1e-3, 250 * ones(1, N));
alias = pulse;
before = pulse;
[Mx, My, Mz] = TraceSpin(0, [0 0 0], [0 0 1], pulse);
assert(size(Mx), [1 N + 1]);
assert(size(My), [1 N + 1]);
assert(size(Mz), [1 N + 1]);
a = 2 * pi * 250 * 1e-3 / N * (0:N);
assert([Mx; My; Mz], [zeros(1, N + 1); sin(a); cos(a)], 1e-13);
assert(isequal(pulse, before) && isequal(alias, before));

% Reverse from (0, 1, 0): the same columns, column 1 is (0, 0, 1).
[Rx, Ry, Rz] = TraceSpinReverse(0, [0 0 0], [0 1 0], pulse);
assert([Rx; Ry; Rz], [Mx; My; Mz], 1e-13);
assert([Rx(end) Ry(end) Rz(end)], [0 1 0]);

% Free precession at f + x*Gx with T2 decay and T1 recovery.
tp = 2e-3; g = 40; x = 1.5; T1 = 0.01; T2 = 5e-3;
free = make_pulse(tp, zeros(1, 100), zeros(1, 100), g * ones(1, 100));
[Dx, Dy, Dz] = TraceSpinDecay(10, [x 0 0], [1 0 0], free, T1, T2, 1);
t = (0:100) * tp / 100;
assert(Dx + 1i * Dy, exp(-t / T2) .* exp(-2i * pi * (10 + g * x) * t), 1e-13);
assert(Dz, 1 - exp(-t / T1), 1e-13);

% Field rows built from a pulse reproduce TraceSpin.
shaped = make_pulse(1e-3, 300 * sin(0.1 * (1:40)), 0.2 * (1:40), 5 * ones(1, 40), ...
                    linspace(-20, 20, 40), zeros(1, 40));
r = [0.3 -1.2 0.8]; f = 25; M = [0.2 -0.5 0.7];
[Px, Py, Pz] = TraceSpin(f, r, M, shaped);
Bx = shaped.RFamp .* cos(shaped.RFphase);
By = shaped.RFamp .* sin(shaped.RFphase);
Bz = f + r(1) * shaped.Gx + r(2) * shaped.Gy + r(3) * shaped.Gz;
[Fx, Fy, Fz] = TraceSpinField(Bx, By, Bz, M, shaped.tp);
assert([Fx; Fy; Fz], [Px; Py; Pz], 1e-13);
assert(sqrt(Px.^2 + Py.^2 + Pz.^2), norm(M) * ones(1, 41), 1e-13);

% The pulse is read by position: other names in the same order trace alike.
renamed = struct('T', shaped.tp, 'a', shaped.RFamp, 'b', shaped.RFphase, ...
                 'c', shaped.Gx, 'd', shaped.Gy, 'e', shaped.Gz);
[Qx, Qy, Qz] = TraceSpin(f, r, M, renamed);
assert(isequal([Qx; Qy; Qz], [Px; Py; Pz]));

% No steps: 1 x 1 rows holding M. One output is fine.
[Zx, Zy, Zz] = TraceSpinDecay(0, [0 0 0], [0.1 0.2 0.3], make_pulse(1e-3, []), 0, 0, 5);
assert(isequal([Zx Zy Zz], [0.1 0.2 0.3]));
Ex = TraceSpinField(zeros(1, 0), [], [], [0.1 0.2 0.3], 1);
assert(isequal(Ex, 0.1));
assert(isequal(TraceSpin(f, r, M, shaped), Px));

% Bad input raises errors with identifiers, and the session goes on.
expect_error('TraceSpin:nargin', @TraceSpin, 0, [0 0 0], [0 0 1]);
expect_error('TraceSpin:tooShort', @TraceSpin, 0, [0 0], [0 0 1], pulse);
expect_error('TraceSpin:notDouble', @TraceSpin, int32(0), [0 0 0], [0 0 1], pulse);
expect_error('TraceSpin:notStruct', @TraceSpin, 0, [0 0 0], [0 0 1], 1);
expect_error('TraceSpinReverse:tooFewFields', @TraceSpinReverse, 0, [0 0 0], [0 0 1], ...
             rmfield(pulse, 'Gz'));
short = pulse; short.Gy = 0;
expect_error('TraceSpinReverse:tooShort', @TraceSpinReverse, 0, [0 0 0], [0 0 1], short);
expect_error('TraceSpinDecay:nargin', @TraceSpinDecay, 0, [0 0 0], [0 0 1], pulse);
expect_error('TraceSpinDecay:tooShort', @TraceSpinDecay, 0, [0 0 0], [0 0 1], pulse, [], 1, 1);
expect_error('TraceSpinField:tooShort', @TraceSpinField, Bx, By(1:39), Bz, M, 1e-3);
expect_error('TraceSpinField:notDouble', @TraceSpinField, Bx, By, single(Bz), M, 1e-3);
try
  [a1, a2, a3, a4] = TraceSpin(0, [0 0 0], [0 0 1], pulse);
  error('test:noError', 'four results accepted');
catch err
  assert(strcmp(err.identifier, 'TraceSpin:nargout'));
end
try
  TraceSpinField(Bx, By, Bz(1:3), M, 1e-3);
  error('test:noError', 'a short Bz accepted');
catch err
  assert(strcmp(err.message, ...
                'TraceSpinField: argument 3 (Bz) has 3 values, 40 are needed (one per step)'));
end
assert(isequal(pulse, before));
[Mx2, My2, Mz2] = TraceSpin(0, [0 0 0], [0 0 1], pulse);
assert(isequal([Mx2; My2; Mz2], [Mx; My; Mz]));
