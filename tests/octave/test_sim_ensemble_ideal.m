% SimEnsembleIdeal through the real host.

N = 50;
pulse = make_pulse(1e-3, 250 * ones(1, N));   % a quarter turn about x

% A spin without B1 is accepted; the RF acts as it is given.
out = SimEnsembleIdeal(rmfield(make_spin(), 'B1'), pulse);
assert(out.M, [0 1 0], 1e-13);

% Equal to SimEnsemble and SimEnsembleComplex with B1 = 1, whatever B1 says.
k = 0:N-1;
shaped = make_pulse(2e-3, 300 * cos(0.05 * k), 0.2 * k, 10 * ones(1, N), ...
                    -5 * ones(1, N), 2 * ones(1, N));
spin = make_spin('r', [0.3 -1 2], 'M', [0.2 0.3 0.9], 'cs', 15, 'T1', 0.1, ...
                 'T2', 0.01, 'B1', 1, 'B0', 7);
ideal = SimEnsembleIdeal(setfield(spin, 'B1', 0.3 + 2i), shaped);
assert(isequal(ideal.M, SimEnsemble(spin, shaped).M));
assert(isequal(ideal.M, SimEnsembleComplex(spin, shaped).M));

% Fields by name in any order; a complex M keeps its imaginary parts; the
% argument and an alias of it stay as they were.
spins = orderfields(repmat(rmfield(spin, 'B1'), 1, 3));
spins(2).M = spin.M + 1i * [0.1 0.2 0.3];
alias = spins;
before = spins(2).M;
out = SimEnsembleIdeal(spins, shaped);
assert(isequal(real(out(2).M), ideal.M) && isequal(imag(out(2).M), [0.1 0.2 0.3]));
assert(isequal(spins(2).M, before) && isequal(alias(2).M, before));

% N = 0 returns the spins as they came.
assert(isequal(SimEnsembleIdeal(spins, make_pulse(1e-3, zeros(1, 0))), spins));

% Bad input raises errors with identifiers, and the session goes on.
expect_error('SimEnsembleIdeal:missingField', @SimEnsembleIdeal, rmfield(spin, 'B0'), pulse);
expect_error('SimEnsembleIdeal:missingField', @SimEnsembleIdeal, spin, rmfield(pulse, 'tp'));
expect_error('SimEnsembleIdeal:tooShort', @SimEnsembleIdeal, setfield(spin, 'r', [1 2]), pulse);
expect_error('SimEnsembleIdeal:notStruct', @SimEnsembleIdeal, spin, 3);
expect_error('SimEnsembleIdeal:nargin', @SimEnsembleIdeal);
out = SimEnsembleIdeal(make_spin(), pulse);
assert(out.M, [0 1 0], 1e-13);
