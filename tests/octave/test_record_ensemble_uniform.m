% RecordEnsembleUniform through the real host.

% One spin at offset cs + x*Gx, T2 from the argument: the signal after each
% step is exp(-2i*pi*f*t - t/T2) at t = (k+1)*dt. The spin's own T1, T2,
% M0, B0, B1 and RS would change that if they were read.
N = 100; tp = 5e-3; dt = tp / N; T2 = 2e-3;
spin = make_spin('M', [1 0 0], 'cs', 30, 'r', [2 0 0], 'T1', 1e-6, 'T2', 1e-6, ...
                 'M0', -3, 'B0', 400, 'B1', 0, 'RS', 0);
pulse = make_pulse(tp, zeros(1, N), zeros(1, N), 10 * ones(1, N));
[out, s] = RecordEnsembleUniform(spin, pulse, Inf, T2, 1);
t = (1:N) * dt;
assert(size(s), [1 N]);
assert(iscomplex(s));
assert(s, exp(-2i * pi * 50 * t - t / T2), 1e-13);
assert(s(end), out.M(1) + 1i * out.M(2), 1e-15);

% A struct of only r, M, cs serves; a complex M keeps its imaginary parts.
bare = struct('cs', 30, 'M', [1 0 0] + 1i * [0.1 0.2 0.3], 'r', [2 0 0]);
[outBare, sBare] = RecordEnsembleUniform(bare, pulse, Inf, T2, 1);
assert(isequal(sBare, s));
assert(imag(outBare.M), [0.1 0.2 0.3]);
assert(real(outBare.M), out.M);

% The arguments, and a variable sharing their data, are unchanged.
spins = repmat(spin, 1, 3);
alias = spins;
before = spins(2).M;
[out, s] = RecordEnsembleUniform(spins, pulse, 0.01, T2, 1);
assert(spins(2).M, before);
assert(alias(2).M, before);
assert(s, 3 * exp(-2i * pi * 50 * t - t / T2), 1e-13);

% No steps: an empty signal, spins as they were.
[out, s] = RecordEnsembleUniform(spins, make_pulse(1e-3, zeros(1, 0)), 1, 1, 1);
assert(size(s), [1 0]);
assert(isequal(out, spins));

% Bad input raises errors with identifiers.
expect_error('RecordEnsembleUniform:nargin', @RecordEnsembleUniform, spin, pulse);
expect_error('RecordEnsembleUniform:nargin', @RecordEnsembleUniform, spin, pulse, 1, 1);
expect_error('RecordEnsembleUniform:notDouble', @RecordEnsembleUniform, spin, pulse, 'a', 1, 1);
expect_error('RecordEnsembleUniform:tooShort', @RecordEnsembleUniform, spin, pulse, 1, [], 1);
expect_error('RecordEnsembleUniform:missingField', @RecordEnsembleUniform, ...
             rmfield(spin, 'cs'), pulse, 1, 1, 1);
try
  [a, b, c] = RecordEnsembleUniform(spin, pulse, 1, 1, 1);
  error('test:noError', 'three results accepted');
catch err
  assert(strcmp(err.identifier, 'RecordEnsembleUniform:nargout'));
end

% Receive coils: one row per coil, each the sum over spins of
% S(c, spin)*(Mx + i*My) after every step; by hand from SimEnsemble's M with
% the common relaxation (dt = 2^-12 s: the first k steps have the same dt).
N = 40; dtc = 2^-12; k = 0:N-1;
pulse = make_pulse(N * dtc, 200 * cos(0.2 * k), 0.3 * k, 30 * sin(0.1 * k), 5 * ones(1, N));
spins = repmat(make_spin(), 1, 11);
for i = 1:11
  spins(i).r = [0.02 * i, -0.01 * i, 0.005];
  spins(i).cs = 7 * i - 30;
end
S = reshape(cos((1:33) * 0.7) + 1i * sin((1:33) * 1.3 + 0.2), 3, 11);
[out, s] = RecordEnsembleUniform(spins, pulse, 0.03, 0.008, 1.1, 'Receive', S);
assert(size(s), [3 N]);
assert(isequal(out, RecordEnsembleUniform(spins, pulse, 0.03, 0.008, 1.1)));
common = spins;
for i = 1:11
  common(i).T1 = 0.03; common(i).T2 = 0.008; common(i).M0 = 1.1;
end
for step = [1 2 20 32 N]
  part = pulse;
  for f = {'RFamp', 'RFphase', 'Gx', 'Gy', 'Gz'}
    part.(f{1}) = pulse.(f{1})(1:step);
  end
  part.tp = step * dtc;
  M = reshape([SimEnsemble(common, part).M], 3, []);
  assert(s(:, step), S * (M(1, :) + 1i * M(2, :)).', 1e-12);
end
[~, s4] = RecordEnsembleUniform(spins, pulse, 0.03, 0.008, 1.1, 'Threads', 4, 'Receive', S);
assert(isequal(s4, s));
% One coil of ones: the call without the option, to the bit.
[~, s1] = RecordEnsembleUniform(spins, pulse, 0.03, 0.008, 1.1, 'Receive', ones(1, 11));
[~, s0] = RecordEnsembleUniform(spins, pulse, 0.03, 0.008, 1.1);
assert(isequal(s1, s0));
expect_error('RecordEnsembleUniform:badShape', @RecordEnsembleUniform, spins, pulse, ...
             0.03, 0.008, 1.1, 'Receive', S(:, 1:10));
bad = S; bad(3, 2) = complex(0.5, Inf);
msg = caught_error('RecordEnsembleUniform:notFinite', @RecordEnsembleUniform, spins, pulse, ...
                   0.03, 0.008, 1.1, 'Receive', bad);
assert(~isempty(strfind(msg.message, 'argument 7 (''Receive'') has Inf at coil 3, spin 2 in its imaginary part')));

% Several transmit channels: the spins' B1 per channel, as SimEnsembleMultiTx
% reads it; signal(k) sums its M after the first k steps with the common
% relaxation and no B0.
N = 40; dtc = 2^-12; k = 0:N-1;
ch1 = make_pulse(N * dtc, 200 * cos(0.2 * k), 0.3 * k, 30 * sin(0.1 * k), 5 * ones(1, N));
ch2 = ch1; ch2.RFamp = 150 * sin(0.15 * k) + 20; ch2.RFphase = 0.7 - 0.1 * k;
two = [ch1, ch2];
spins = repmat(make_spin(), 1, 11);
for i = 1:11
  spins(i).r = [0.02 * i, -0.01 * i, 0.005];
  spins(i).B1 = [0.8 + 0.03i * i, -0.5 + 0.02 * i];
  spins(i).cs = 7 * i - 30;
end
[~, s] = RecordEnsembleUniform(spins, two, 0.03, 0.008, 1.1);
common = spins;
for i = 1:11
  common(i).T1 = 0.03; common(i).T2 = 0.008; common(i).M0 = 1.1;
end
for step = [1 2 20 32 N]
  part = two;
  for c = 1:2
    for f = {'RFamp', 'RFphase', 'Gx', 'Gy', 'Gz'}
      part(c).(f{1}) = two(c).(f{1})(1:step);
    end
    part(c).tp = step * dtc;
  end
  M = reshape([SimEnsembleMultiTx(common, part).M], 3, []);
  assert(s(step), sum(M(1, :) + 1i * M(2, :)), 1e-12);
end
