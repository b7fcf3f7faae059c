% SimEnsemble through the real host.

% A hard 90 degree pulse about x: (0,0,1) -> (0,1,0).
pulse = make_pulse(1e-3, 250 * ones(1, 50));
out = SimEnsemble(make_spin(), pulse);
assert(out.M, [0 1 0], 1e-13);

% Free precession at f = cs + x*Gx, with T2 decay: the closed form.
N = 100; tp = 2e-3; g = 40; x = 1.5; T2 = 5e-3;
spin = make_spin('M', [1 0 0], 'cs', 10, 'r', [x 0 0], 'T2', T2);
out = SimEnsemble(spin, make_pulse(tp, zeros(1, N), zeros(1, N), g * ones(1, N)));
f = 10 + g * x;
assert(out.M(1) + 1i * out.M(2), exp(-tp / T2) * exp(-2i * pi * f * tp), 1e-13);

% The argument and every variable sharing its data stay as they were: the
% host shares field data between copies, the result must not.
spins = repmat(make_spin(), 1, 3);
alias = spins;
before = spins(2).M;
out = SimEnsemble(spins, pulse);
assert(spins(2).M, before);
assert(alias(2).M, before);
assert(out(2).M, [0 1 0], 1e-13);
again = SimEnsemble(spins, pulse);
assert(isequal(again, out));

% Complex M: real parts simulated, imaginary parts kept.
out = SimEnsemble(make_spin('M', [0 0 1] + 1i * [0.1 0.2 0.3]), pulse);
assert(imag(out.M), [0.1 0.2 0.3]);
assert(real(out.M), [0 1 0], 1e-13);

% Bad input raises errors with identifiers, and the session goes on.
bad = make_spin('M', [1 0]);
expect_error('SimEnsemble:tooShort', @SimEnsemble, [make_spin(), make_spin(), make_spin(), bad], pulse);
expect_error('SimEnsemble:nargin', @SimEnsemble, make_spin());
expect_error('SimEnsemble:notStruct', @SimEnsemble, 'spins', pulse);
expect_error('SimEnsemble:tooShort', @SimEnsemble, 1, pulse);
expect_error('SimEnsemble:notDouble', @SimEnsemble, make_spin('r', int32([0 0 0])), pulse);
expect_error('SimEnsemble:notDouble', @SimEnsemble, make_spin('M', single([0 0 1])), pulse);
short = pulse; short.Gz = 0;
expect_error('SimEnsemble:tooShort', @SimEnsemble, make_spin(), short);
expect_error('SimEnsemble:tooFewFields', @SimEnsemble, rmfield(make_spin(), {'B0', 'RS'}), pulse);
try
  [a, b] = SimEnsemble(make_spin(), pulse);
  error('test:noError', 'two results accepted');
catch err
  assert(strcmp(err.identifier, 'SimEnsemble:nargout'));
end
try
  SimEnsemble([make_spin(), make_spin(), make_spin(), bad], pulse);
catch err
  assert(strcmp(err.message, 'SimEnsemble: spin 4: field ''M'' has 2 values, 3 are needed'));
end
out = SimEnsemble(make_spin(), pulse);
assert(out.M, [0 1 0], 1e-13);
