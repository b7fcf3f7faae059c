% Values without physical meaning are refused, -0 means 0, a pulse of no
% length changes nothing, and fields far beyond 1e154 Hz (whose squares
% overflow) still give the rotation they define. Through the real host.

pulse = make_pulse(1e-3, 250 * ones(1, 8));
by_position = {@SimEnsemble, @SimEnsembleMultiTx, @RecordPrecession};
by_name = {@SimEnsembleComplex, @SimEnsembleIdeal, @RecordEnsemble};
spin_readers = [by_position, by_name];

% A relaxation time of -0 is 0: T2 = -0 clears the transverse part in one
% step and T1 = -0 sets Mz to M0, exactly as +0 does (not NaN).
for k = 1:numel(spin_readers)
  f = spin_readers{k};
  for field = {'T1', 'T2'}
    plus = f(make_spin('M', [0.6 0 0.8], field{1}, 0), pulse);
    minus = f(make_spin('M', [0.6 0 0.8], field{1}, -0), pulse);
    assert(isequal(minus.M, plus.M), '%s: %s = -0 differs from 0', func2str(f), field{1});
    assert(all(isfinite(minus.M)));
  end
end
out = TraceSpinDecay(0, [0 0 0], [1 0 0], pulse, Inf, -0, 1);
assert(out(end), 0);
[~, s] = RecordEnsembleUniform(make_spin('M', [1 0 0]), pulse, -0, -0, 1);
assert(s, zeros(1, 8));

% Negative or NaN T1, T2: outOfRange, naming the spin, the field and the value.
% 0 and +Inf keep their meaning and are taken.
spins = [make_spin(), make_spin('T2', -0.5)];
for k = 1:numel(spin_readers)
  f = spin_readers{k};
  name = func2str(f);
  err = caught_error([name ':outOfRange'], f, spins, pulse);
  assert(~isempty(strfind(err.message, 'spin 2: field ''T2'' is -0.5')), err.message);
  err = caught_error([name ':outOfRange'], f, make_spin('T1', NaN), pulse);
  assert(~isempty(strfind(err.message, 'field ''T1'' is NaN')), err.message);
  f([make_spin('T1', 0, 'T2', 0), make_spin('T1', Inf, 'T2', Inf)], pulse);
end
% The same for spins given as a table (a column per spin; T1 in row 8, T2 in
% row 9).
table = repmat([0 0 0, 0.6 0 0.8, 0, Inf, Inf, 1, 1, 0, 1].', 1, 3);
for k = 1:numel(spin_readers)
  f = spin_readers{k};
  name = func2str(f);
  bad = table;
  bad(9, 2) = -0.5;
  err = caught_error([name ':outOfRange'], f, bad, pulse);
  assert(~isempty(strfind(err.message, 'spin 2: row 9 (T2) is -0.5')), err.message);
  bad = table;
  bad(8, 3) = NaN;
  expect_error([name ':outOfRange'], f, bad, pulse);
  plus = table;
  plus(8:9, 2) = 0;
  minus = table;
  minus(8:9, 2) = -0;
  assert(isequal(f(minus, pulse), f(plus, pulse)), '%s: a table''s -0 differs from 0', name);
end
expect_error('RecordEnsembleUniform:outOfRange', @RecordEnsembleUniform, make_spin(), pulse, -1, 1, 1);
err = caught_error('RecordEnsembleUniform:outOfRange', @RecordEnsembleUniform, make_spin(), pulse, 1, NaN, 1);
assert(~isempty(strfind(err.message, 'argument 4 (T2) is NaN')), err.message);
expect_error('TraceSpinDecay:outOfRange', @TraceSpinDecay, 0, [0 0 0], [0 0 1], pulse, -Inf, 1, 1);
expect_error('TraceSpinDecay:outOfRange', @TraceSpinDecay, 0, [0 0 0], [0 0 1], pulse, 1, -1e-9, 1);

% tp: NaN or infinite is notFinite, negative is outOfRange, for every reader
% of a duration.
tracers = {@TraceSpin, @TraceSpinReverse};
cases = {NaN, 'notFinite'; Inf, 'notFinite'; -Inf, 'notFinite'; -1e-3, 'outOfRange'};
for c = 1:size(cases, 1)
  bad = pulse;
  bad.tp = cases{c, 1};
  id = cases{c, 2};
  for k = 1:numel(spin_readers)
    f = spin_readers{k};
    err = caught_error([func2str(f) ':' id], f, make_spin(), bad);
    assert(~isempty(regexp(err.message, 'pulse( 1)?: field ''tp'' is', 'once')), err.message);
  end
  for k = 1:numel(tracers)
    expect_error([func2str(tracers{k}) ':' id], tracers{k}, 0, [0 0 0], [0 0 1], bad);
  end
  expect_error(['TraceSpinDecay:' id], @TraceSpinDecay, 0, [0 0 0], [0 0 1], bad, 1, 1, 1);
  expect_error(['RecordEnsembleUniform:' id], @RecordEnsembleUniform, make_spin(), bad, 1, 1, 1);
  expect_error(['TraceSpinField:' id], @TraceSpinField, 1, 0, 0, [0 0 1], cases{c, 1});
  expect_error(['OptimizeRf:' id], @OptimizeRf, [1 2], cases{c, 1}, 0, 1, {[0; 1]}, 1, 0, 0, 1e3, 0);
end

% tp = 0 is a pulse of no length: M stays as it is, also where T1 or T2 is 0
% (dt/T = 0/0 would be NaN), on the lanes and on the scalar loops alike.
still = pulse;
still.tp = 0;
M = [0.3 -0.4 0.5];
for k = 1:numel(spin_readers)
  f = spin_readers{k};
  out = f(repmat(make_spin('M', M, 'T1', 0, 'T2', 0), 1, 9), still);
  assert(isequal(reshape([out.M], 3, []).', repmat(M, 9, 1)), '%s: tp = 0 changed M', func2str(f));
end
[out, s] = RecordEnsemble(make_spin('M', M, 'T1', 0, 'T2', 0), still);
assert(isequal(out.M, M) && isequal(s, repmat(M(1) + 1i * M(2), 1, 8)));
[out, s] = RecordEnsembleUniform(make_spin('M', M), still, 0, 0, 1);
assert(isequal(out.M, M) && isequal(s, repmat(M(1) + 1i * M(2), 1, 8)));
[mx, my, mz] = TraceSpinDecay(20, [0 0 0], M, still, 0, 0, 1);
assert(isequal([mx(end) my(end) mz(end)], M));
[mx, my, mz] = TraceSpinField(ones(1, 4), ones(1, 4), ones(1, 4), M, 0);
assert(isequal([mx(end) my(end) mz(end)], M));

% Fields beyond 1e154 Hz: b^2 overflows, |B| does not. Each case turns by
% theta = -2*pi*|B|*tp about n = B/|B|, in one step; for a half turn (theta
% = -pi) M goes to 2*(n.M)*n - M, for a quarter turn about z (1,0,0) goes to
% (0,-1,0).
tol = 1e-12;  % one step: a few rounding errors of order 1
b = 1e200;
[mx, my] = TraceSpin(b, [0 0 0], [1 0 0], make_pulse(0.25 / b, 0));
assert([mx(end) my(end)], [0 -1], tol);
[mx, my, mz] = TraceSpinField(b, 0, b, [0 0 1], 0.5 / (sqrt(2) * b));
assert([mx(end) my(end) mz(end)], [1 0 0], tol);
[mx, my, mz] = TraceSpinReverse(b, [0 0 0], [1 0 0], make_pulse(0.25 / b, 0));
assert([mx(1) my(1) mz(1)], [0 1 0], tol);  % the start that ends on x
% The lanes: nine spins fill a block and start another.
b = 1e154;
half = make_pulse(0.5 / (sqrt(2) * b), 1);
out = SimEnsemble(repmat(make_spin('B1', b, 'cs', b), 1, 9), half);
assert(reshape([out.M], 3, []).', repmat([1 0 0], 9, 1), tol);
out = SimEnsembleComplex(repmat(make_spin('B1', 1i * b, 'cs', b), 1, 9), half);
assert(reshape([out.M], 3, []).', repmat([0 1 0], 9, 1), tol);
out = SimEnsembleIdeal(make_spin('cs', b), make_pulse(0.5 / (sqrt(2) * b), b));
assert(out.M, [1 0 0], tol);

% OptimizeRf's amplitude limit: a sample far beyond it comes back at the
% limit with its phase, also after a step so large that the sample's square
% overflows (it came back 0), and a sample of 1e155 Hz is no cause for NaN.
rf = OptimizeRf([1e155 0 0 0], 1e-3, 0, 1, {[0; 1]}, 1, 0, 0, 1e3, 0);
assert(rf, [1e3 0 0 0]);
rf = OptimizeRf(1e155 * [1 1i -1 -1i], 1e-3, [0 100], [1 0.5], {[0; 1], [0; 1]; [0; 1], [0; 1]}, 3, 1e-3, 0, 1e3, 0);
assert(all(isfinite(rf)) && all(abs(abs(rf) - 1e3) < 1e-3));  % the passes move it a little
rf = OptimizeRf(100 * ones(1, 8), 1e-3, 50, 1, {[0.8; 0.6i]}, 1, 1e300, 0, 1e3, 0);
assert(abs(rf), 1e3 * ones(1, 8), 1e-9);
