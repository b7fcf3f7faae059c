% RecordEnsemble through the real host.

% One spin off resonance by cs + B0, with T2 decay: the signal before each
% step is exp(-2i*pi*f*t - t/T2) at t = k*dt, k = 0 .. N-1.
N = 100; tp = 5e-3; dt = tp / N; T2 = 2e-3;
spin = make_spin('M', [1 0 0], 'cs', 30, 'B0', 20, 'T2', T2, 'RS', 2);
pulse = make_pulse(tp, zeros(1, N));
[out, s] = RecordEnsemble(spin, pulse);
t = (0:N-1) * dt;
assert(size(s), [1 N]);
assert(iscomplex(s));
assert(s, 2 * exp(-2i * pi * 50 * t - t / T2), 1e-13);
assert(out.M(1) + 1i * out.M(2), exp(-2i * pi * 50 * tp - tp / T2), 1e-13);

% A complex M: Mx and My are complex numbers in RS*(Mx + i*My).
spin = make_spin('M', [0.3 -0.2 0.5] + 1i * [0.6 0.1 -0.4], 'cs', 40, 'RS', 1.5);
[out, s] = RecordEnsemble(spin, pulse);
assert(s, 1.5 * ((0.3 + 0.6i) + 1i * (-0.2 + 0.1i)) * exp(-2i * pi * 40 * t), 1e-13);
assert(iscomplex(out.M));

% The final spins are SimEnsemble's, to the bit; the arguments, and a
% variable sharing their data, are unchanged.
k = 0:63;
pulse = make_pulse(2e-3, 300 * cos(0.1 * k), 0.2 * k, 40 * sin(0.3 * k), 10 * ones(1, 64));
spins = repmat(make_spin('T1', 0.02, 'T2', 0.005), 1, 4);
for i = 1:4
  spins(i).r = [0.3 * i, -0.1 * i, 0];
  spins(i).B1 = 0.5 + 0.2 * i;
  spins(i).B0 = 5 * i;
  spins(i).M = [0.1 * i, 0, 1];
end
alias = spins;
before = spins(3).M;
[out, s] = RecordEnsemble(spins, pulse);
assert(isequal(out, SimEnsemble(spins, pulse)));
assert(spins(3).M, before);
assert(alias(3).M, before);
assert(s(1), sum(arrayfun(@(p) p.RS * (p.M(1) + 1i * p.M(2)), spins)), 1e-15);
out1 = RecordEnsemble(spins, pulse);   % one result is fine
assert(isequal(out1, out));

% No steps: an empty signal and the spins as they were; no spins: N zeros.
[out, s] = RecordEnsemble(spins, make_pulse(1e-3, zeros(1, 0)));
assert(size(s), [1 0]);
assert(isequal(out, spins));
[out, s] = RecordEnsemble(spins(1:0), pulse);
assert(size(out), [1 0]);
assert(s, zeros(1, 64));

% Bad input raises errors with identifiers, and the session goes on.
expect_error('RecordEnsemble:missingField', @RecordEnsemble, rmfield(make_spin(), 'RS'), pulse);
expect_error('RecordEnsemble:nargin', @RecordEnsemble, make_spin());
expect_error('RecordEnsemble:tooShort', @RecordEnsemble, make_spin('M', [1 0]), pulse);
short = pulse; short.Gx = 1;
expect_error('RecordEnsemble:tooShort', @RecordEnsemble, make_spin(), short);
expect_error('RecordEnsemble:notDouble', @RecordEnsemble, make_spin('RS', int8(1)), pulse);
try
  [a, b, c] = RecordEnsemble(make_spin(), pulse);
  error('test:noError', 'three results accepted');
catch err
  assert(strcmp(err.identifier, 'RecordEnsemble:nargout'));
end
[out, s] = RecordEnsemble(spins, pulse);
assert(isequal(out, SimEnsemble(spins, pulse)));
