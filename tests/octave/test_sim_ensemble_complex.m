% SimEnsembleComplex through the real host.

N = 50;
pulse = make_pulse(1e-3, 250 * ones(1, N));   % a quarter turn about x

% B1 = i turns the field to +y: (0,0,1) -> (-1,0,0); a real B1 as SimEnsemble.
out = SimEnsembleComplex(make_spin('B1', 1i), pulse);
assert(out.M, [-1 0 0], 1e-13);
k = 0:N-1;
shaped = make_pulse(2e-3, 300 * cos(0.05 * k), 0.2 * k, 10 * ones(1, N), ...
                    -5 * ones(1, N), 2 * ones(1, N));
spin = make_spin('r', [0.3 -1 2], 'M', [0.2 0.3 0.9], 'cs', 15, 'T1', 0.1, ...
                 'T2', 0.01, 'B1', -0.8, 'B0', 7);
assert(isequal(SimEnsembleComplex(spin, shaped).M, SimEnsemble(spin, shaped).M));

% A complex B1 = a*exp(1i*phi) is the real scale a on RF turned by phi.
turned = shaped; turned.RFphase = 0.7 + shaped.RFphase;
c = SimEnsembleComplex(setfield(spin, 'B1', 0.8 * exp(0.7i)), shaped);
r = SimEnsemble(setfield(spin, 'B1', 0.8), turned);
assert(c.M, r.M, 1e-13);

% Complex M: the imaginary vector is a second magnetisation under the same
% steps; starting at 0 its z part recovers toward M0. One array may mix
% real and complex M; fields are found by name in any order.
spins = [spin, setfield(spin, 'M', complex([0.2 0.3 0.9], [0 0 0]))];
spins = orderfields(spins);
alias = spins;
before = spins(2).M;
out = SimEnsembleComplex(spins, shaped);
assert(isreal(out(1).M) && ~isreal(out(2).M));
assert(isequal(real(out(2).M), out(1).M));
assert(isequal(imag(out(2).M), SimEnsemble(setfield(spin, 'M', [0 0 0]), shaped).M));
assert(imag(out(2).M(3)) > 0);
assert(isequal(spins(2).M, before) && isequal(alias(2).M, before));
assert(isequal(SimEnsembleComplex(spins, shaped), out));

% N = 0 returns the spins as they came, imaginary parts included.
assert(isequal(SimEnsembleComplex(spins, make_pulse(1e-3, zeros(1, 0))), spins));

% Bad input raises errors with identifiers, and the session goes on.
expect_error('SimEnsembleComplex:missingField', @SimEnsembleComplex, rmfield(spin, 'B1'), pulse);
expect_error('SimEnsembleComplex:missingField', @SimEnsembleComplex, spin, rmfield(pulse, 'Gy'));
expect_error('SimEnsembleComplex:tooShort', @SimEnsembleComplex, setfield(spin, 'B1', []), pulse);
expect_error('SimEnsembleComplex:notDouble', @SimEnsembleComplex, setfield(spin, 'M', int8([0 0 1])), pulse);
expect_error('SimEnsembleComplex:nargin', @SimEnsembleComplex, spin);
expect_error('SimEnsembleComplex:emptyStruct', @SimEnsembleComplex, spin, pulse([]));
try
  SimEnsembleComplex(rmfield(spin, 'B1'), pulse);
catch err
  assert(strcmp(err.message, 'SimEnsembleComplex: argument 1 (spins) has no field ''B1'''));
end
out = SimEnsembleComplex(make_spin(), pulse);
assert(out.M, [0 1 0], 1e-13);
