% Throughput of the extensions through the real host, in spin-steps per
% second (spins x steps / seconds), best of three runs.

nSpins = 10000; N = 1000;
spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 3, 'T1', 1, 'T2', 0.1, ...
              'M0', 1, 'B1', 0.9, 'B0', 0, 'RS', 1);
spins = repmat(spin, 1, nSpins);
for i = 1:nSpins
  spins(i).r = [0.01 * i, 0, 0];
end
k = 0:N-1;
pulse = struct('tp', 5e-3, 'RFamp', 200 * sin(0.01 * k) .* (mod(k, 4) ~= 0), ...
               'RFphase', 0.001 * k, 'Gx', 10 * ones(1, N), ...
               'Gy', -5 * ones(1, N), 'Gz', 2 * ones(1, N));

benchmarks = {
  'SimEnsemble', @() SimEnsemble(spins, pulse)
  'RecordEnsemble', @() RecordEnsemble(spins, pulse)
  'RecordPrecession', @() RecordPrecession(spins, pulse)
};
printf('%d spins x %d steps, through the host\n', nSpins, N);
for b = 1:rows(benchmarks)
  best = Inf;
  for run = 1:3
    t0 = tic;
    benchmarks{b, 2}();
    best = min(best, toc(t0));
  end
  printf('%-22s %8.3f s  %10.3e spin-steps/s\n', benchmarks{b, 1}, best, nSpins * N / best);
end
