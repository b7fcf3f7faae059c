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

% A complex B1 for the complex-sensitivity path; four transmit channels.
spinsComplex = spins;
[spinsComplex.B1] = deal(0.9 * exp(0.3i));
spinsMulti = spins;
[spinsMulti.B1] = deal(0.225 * exp(0.3i * (1:4)));
pulses = repmat(pulse, 1, 4);

benchmarks = {
  'SimEnsemble', @() SimEnsemble(spins, pulse)
  'RecordEnsemble', @() RecordEnsemble(spins, pulse)
  'RecordPrecession', @() RecordPrecession(spins, pulse)
  'SimEnsembleComplex', @() SimEnsembleComplex(spinsComplex, pulse)
  'SimEnsembleIdeal', @() SimEnsembleIdeal(spins, pulse)
  'SimEnsembleMultiTx (4)', @() SimEnsembleMultiTx(spinsMulti, pulses)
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

% RF design on one grid: a call of RfCostGradient (cost and gradient)
% against one OptimizeRf iteration, best of five runs of each.
N = 512; tp = 1e-3; f = linspace(-500, 500, 21); sc = linspace(0.8, 1.2, 5);
targets = repmat({[1 1i] / sqrt(2)}, numel(sc), numel(f));
rf = 250 + 50 * sin(0.05 * (0:N-1)) + 20i * cos(0.03 * (0:N-1));
calls = {
  'OptimizeRf, 1 iteration', @() OptimizeRf(rf, tp, f, sc, targets, 1, 1e2 * N / tp, 0, 1e3, 0)
  'RfCostGradient', @() RfCostGradient(rf, tp, f, sc, targets, 0)
};
best = Inf(1, 2);
for b = 1:2
  for run = 1:5
    t0 = tic;
    if b == 1
      calls{b, 2}();
    else
      [J, g] = calls{b, 2}();
    end
    best(b) = min(best(b), toc(t0));
  end
end
fprintf('\n%d samples, %d x %d pairs, through the host\n', N, numel(sc), numel(f));
for b = 1:2
  fprintf('%-24s %8.3f ms\n', calls{b, 1}, 1e3 * best(b));
end
fprintf('RfCostGradient / OptimizeRf iteration: %.2f\n', best(2) / best(1));
