% SimEnsembleMultiTx through the real host.

N = 50;
k = 0:N-1;
one = make_pulse(2e-3, 300 * cos(0.05 * k), 0.2 * k, 10 * ones(1, N), ...
                 -5 * ones(1, N), 2 * ones(1, N));
spin = make_spin('r', [0.3 -1 2], 'M', [0.2 0.3 0.9], 'cs', 15, 'T1', 0.1, ...
                 'T2', 0.01, 'B1', 1, 'B0', 7);

% One channel with B1 = 1 is SimEnsemble; two identical channels with
% B1 = [1 1] are one of twice the amplitude; [1 -1] cancel the RF.
assert(isequal(SimEnsembleMultiTx(spin, one).M, SimEnsemble(spin, one).M));
twice = one; twice.RFamp = 2 * one.RFamp;
two = [one, one];
assert(isequal(SimEnsembleMultiTx(setfield(spin, 'B1', [1 1]), two).M, ...
               SimEnsemble(spin, twice).M));
none = one; none.RFamp = 0 * one.RFamp;
assert(SimEnsembleMultiTx(setfield(spin, 'B1', [1 -1]), two).M, ...
       SimEnsemble(spin, none).M, 1e-13);

% Quadrature: B1 = [1 1i] on two equal channels along x is a field along
% (1,1)/sqrt(2); a quarter turn takes (0,0,1) to (-1,1,0)/sqrt(2).
half = make_pulse(1e-3, 125 * sqrt(2) * ones(1, N));
out = SimEnsembleMultiTx(make_spin('B1', [1 1i]), [half, half]);
assert(out.M, [-1 1 0] / sqrt(2), 1e-13);

% A complex M keeps its imaginary parts; the arguments and an alias stay.
spins = [spin, setfield(spin, 'M', spin.M + 1i * [0.1 0.2 0.3])];
alias = spins;
before = spins(2).M;
out = SimEnsembleMultiTx(spins, one);
assert(isequal(real(out(2).M), out(1).M) && isequal(imag(out(2).M), [0.1 0.2 0.3]));
assert(isequal(spins(2).M, before) && isequal(alias(2).M, before));

% N = 0 returns the spins as they came.
empty = make_pulse(1e-3, zeros(1, 0));
assert(isequal(SimEnsembleMultiTx(setfield(spins(2), 'B1', [1 1]), [empty, empty]), ...
               setfield(spins(2), 'B1', [1 1])));

% Bad input raises errors with identifiers, and the session goes on.
expect_error('SimEnsembleMultiTx:emptyStruct', @SimEnsembleMultiTx, spin, two([]));
expect_error('SimEnsembleMultiTx:tooShort', @SimEnsembleMultiTx, spin, two);
short = two; short(2).RFamp = short(2).RFamp(1:end-1);
expect_error('SimEnsembleMultiTx:tooShort', @SimEnsembleMultiTx, setfield(spin, 'B1', [1 1]), short);
expect_error('SimEnsembleMultiTx:tooFewFields', @SimEnsembleMultiTx, rmfield(spin, {'B0', 'RS'}), one);
expect_error('SimEnsembleMultiTx:nargin', @SimEnsembleMultiTx, spin);
try
  SimEnsembleMultiTx(spin, two);
catch err
  assert(strcmp(err.message, ['SimEnsembleMultiTx: spin 1: field ''B1'' has 1 value, ' ...
                              '2 are needed (one per transmit channel)']));
end
assert(isequal(SimEnsembleMultiTx(spin, one).M, SimEnsemble(spin, one).M));
