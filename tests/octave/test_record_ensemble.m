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

% Receive coils: 'Receive', S (C x spins, complex) gives one row per coil,
% each the sum over spins of S(c, spin)*(Mx + i*My) before every step; by
% hand from SimEnsemble's M after k steps (dt = 2^-12 s: the first k steps
% have the same dt).
N = 40; dtc = 2^-12; k = 0:N-1;
pulse = make_pulse(N * dtc, 200 * cos(0.2 * k), 0.3 * k, 30 * sin(0.1 * k), 5 * ones(1, N));
spins = repmat(make_spin('T1', 0.03, 'T2', 0.008), 1, 11);
for i = 1:11
  spins(i).r = [0.02 * i, -0.01 * i, 0.005];
  spins(i).B1 = 0.8 + 0.03 * i;
  spins(i).cs = 7 * i - 30;
  spins(i).RS = 3;   % S takes RS's place
end
S = cos((1:33) * 0.7) + 1i * sin((1:33) * 1.3 + 0.2);
S = reshape(S, 3, 11);
[out, s] = RecordEnsemble(spins, pulse, 'Receive', S);
assert(size(s), [3 N]);
assert(isequal(out, RecordEnsemble(spins, pulse)));
for step = [1 2 20 33 N]
  part = pulse;
  for f = {'RFamp', 'RFphase', 'Gx', 'Gy', 'Gz'}
    part.(f{1}) = pulse.(f{1})(1:step - 1);
  end
  part.tp = (step - 1) * dtc;
  M = reshape([SimEnsemble(spins, part).M], 3, []);
  assert(s(:, step), S * (M(1, :) + 1i * M(2, :)).', 1e-12);
end
% A spin table gives the same bits; so do several threads.
table = SpinTable('r', reshape([spins.r], 3, []).', 'M', reshape([spins.M], 3, []).', ...
                  'cs', [spins.cs], 'T1', 0.03, 'T2', 0.008, 'B1', [spins.B1], 'RS', 3);
[~, st] = RecordEnsemble(table, pulse, 'Receive', S);
assert(isequal(st, s));
[~, s4] = RecordEnsemble(spins, pulse, 'Receive', S, 'Threads', 4);
assert(isequal(s4, s));
% One coil of real sensitivities is RS: the call without the option, to the bit.
rs = 0.5 + 0.1 * (1:11);
weighted = spins;
for i = 1:11
  weighted(i).RS = rs(i);
end
[~, s1] = RecordEnsemble(spins, pulse, 'Receive', rs);
[~, s0] = RecordEnsemble(weighted, pulse);
assert(isequal(s1, s0));
% A bad S is refused, naming the option's argument.
expect_error('RecordEnsemble:badShape', @RecordEnsemble, spins, pulse, 'Receive', S.');
expect_error('RecordEnsemble:badShape', @RecordEnsemble, spins, pulse, 'Receive', zeros(0, 11));
expect_error('RecordEnsemble:notDouble', @RecordEnsemble, spins, pulse, 'Receive', single(S));
expect_error('RecordEnsemble:notDouble', @RecordEnsemble, spins, pulse, 'Receive', 'coils');
bad = S; bad(2, 5) = NaN;
msg = caught_error('RecordEnsemble:notFinite', @RecordEnsemble, spins, pulse, 'Receive', bad);
assert(~isempty(strfind(msg.message, 'argument 4 (''Receive'') has NaN at coil 2, spin 5')));
expect_error('RecordEnsemble:badOption', @RecordEnsemble, spins, pulse, 'Recieve', S);
% With coils, RS is not read: a struct without it serves.
[~, sNoRS] = RecordEnsemble(rmfield(spins, 'RS'), pulse, 'Receive', S);
assert(isequal(sNoRS, s));

% Several transmit channels: a 1 x 2 pulse array, each spin's B1 one complex
% value per channel, read as SimEnsembleMultiTx reads it. The spins end as
% SimEnsembleMultiTx's, to the bit; signal(k) is the RS-weighted sum of its
% M after the first k - 1 steps (and, with coils, S's).
N = 40; dtc = 2^-12; k = 0:N-1;
ch1 = make_pulse(N * dtc, 200 * cos(0.2 * k), 0.3 * k, 30 * sin(0.1 * k), 5 * ones(1, N));
ch2 = ch1; ch2.RFamp = 150 * sin(0.15 * k) + 20; ch2.RFphase = 0.7 - 0.1 * k;
two = [ch1, ch2];
spins = repmat(make_spin('T1', 0.03, 'T2', 0.008), 1, 11);
for i = 1:11
  spins(i).r = [0.02 * i, -0.01 * i, 0.005];
  spins(i).B1 = [0.8 + 0.03i * i, -0.5 + 0.02 * i];
  spins(i).cs = 7 * i - 30;
  spins(i).RS = 1 - 0.05 * i;
end
[out, s] = RecordEnsemble(spins, two);
assert(isequal(out, SimEnsembleMultiTx(spins, two)));
[~, sc] = RecordEnsemble(spins, two, 'Receive', S);
assert(size(sc), [3 N]);
for step = [1 2 20 33 N]
  part = two;
  for c = 1:2
    for f = {'RFamp', 'RFphase', 'Gx', 'Gy', 'Gz'}
      part(c).(f{1}) = two(c).(f{1})(1:step - 1);
    end
    part(c).tp = (step - 1) * dtc;
  end
  M = reshape([SimEnsembleMultiTx(spins, part).M], 3, []);
  m = M(1, :) + 1i * M(2, :);
  assert(s(step), sum([spins.RS] .* m), 1e-12);
  assert(sc(:, step), S * m.', 1e-12);
end
% A spin table of 12 + C rows gives the same bits.
T = SpinTable('r', reshape([spins.r], 3, []).', 'M', reshape([spins.M], 3, []).', ...
              'cs', [spins.cs], 'T1', 0.03, 'T2', 0.008, 'B1', reshape([spins.B1], 2, []).', ...
              'RS', [spins.RS]);
assert(size(T, 1), 14);
[~, st] = RecordEnsemble(T, two);
assert(isequal(st, s));
% One channel in an array of one: B1 a real scale as before.
[~, s1] = RecordEnsemble(spins, ch1);
[~, s1a] = RecordEnsemble(spins, two(1));
assert(isequal(s1, s1a));
expect_error('RecordEnsemble:tooShort', @RecordEnsemble, setfield(spins(1), 'B1', 1), two);
