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

% (Functions of this script, defined before their first use.)
function t = timed(f)
  t0 = tic;
  f();
  t = toc(t0);
end

function t = quiet_copy_time(T)
  % EchoShape's copy of T, its printed dimensions captured.
  t0 = tic;
  evalc('EchoShape(T);');
  t = toc(t0);
end

function [mb, peak] = resident_mb()
  % This process's resident memory and its peak, from Linux's /proc (0
  % elsewhere).
  mb = 0;
  peak = 0;
  fid = fopen('/proc/self/status');
  if fid < 0
    return;
  end
  text = fread(fid, Inf, 'char=>char')';
  fclose(fid);
  v = regexp(text, 'VmRSS:\s*(\d+) kB', 'tokens', 'once');
  if ~isempty(v)
    mb = str2double(v{1}) / 1024;
  end
  v = regexp(text, 'VmHWM:\s*(\d+) kB', 'tokens', 'once');
  if ~isempty(v)
    peak = str2double(v{1}) / 1024;
  end
end

% Spin tables against struct arrays: the host's cost per spin, with a pulse
% of no steps so that nothing is simulated; then the same 10000 spins as a
% table through all the steps, on one thread and on every core.
table = [reshape([spins.r], 3, []); reshape([spins.M], 3, []); [spins.cs]; [spins.T1]; ...
         [spins.T2]; [spins.M0]; [spins.B1]; [spins.B0]; [spins.RS]];
one = struct('tp', 0, 'RFamp', zeros(1, 0), 'RFphase', [], 'Gx', [], 'Gy', [], 'Gz', []);
best = @(f) min(arrayfun(@(r) timed(f), 1:3));
printf('\nhost cost per spin (a pulse of no steps), %d spins\n', nSpins);
printf('%-22s %10.1f ns struct %10.1f ns table\n', 'SimEnsemble', ...
       1e9 * best(@() SimEnsemble(spins, one)) / nSpins, 1e9 * best(@() SimEnsemble(table, one)) / nSpins);
printf('%-22s %10.1f ns struct %10.1f ns table\n', 'RecordEnsemble', ...
       1e9 * best(@() RecordEnsemble(spins, one)) / nSpins, 1e9 * best(@() RecordEnsemble(table, one)) / nSpins);
% What the host itself spends to pass a table in and a copy back.
printf('%-22s %10s    %10.1f ns table (the host passing it in and a copy out)\n', 'EchoShape', '', ...
       1e9 * min(arrayfun(@(r) quiet_copy_time(table), 1:3)) / nSpins);
t1 = best(@() SimEnsemble(table, pulse));
t0 = best(@() SimEnsemble(table, pulse, 'Threads', 0));
printf('SimEnsemble table, %d spins x %d steps: 1 thread %.3f s, all %d cores %.3f s (%.1fx)\n', ...
       nSpins, N, t1, nproc(), t0, t1 / t0);

% One call on 1e6 spins given as a table, 1000 steps on every core (the first
% call, then the better of two more); memory: the growth of this process's
% resident set (table and result) and of its peak.
n = 1e6;
[rss0, peak0] = resident_mb();
big = [0.01 * rand(3, n); zeros(2, n); ones(1, n); 3 * ones(1, n); ones(1, n); ...
       0.1 * ones(1, n); ones(1, n); 0.9 * ones(1, n); zeros(1, n); ones(1, n)];
first = timed(@() SimEnsemble(big, pulse, 'Threads', 0));
again = best(@() SimEnsemble(big, pulse, 'Threads', 0));
out = SimEnsemble(big, pulse, 'Threads', 0);
[rss, peak] = resident_mb();
printf('SimEnsemble table, 1e6 spins x %d steps, all cores: %.2f s first call, %.2f s after (%.3e spin-steps/s)\n', ...
       N, first, again, n * N / again);
printf('  memory: %.0f MB for table and result, peak %.0f MB above the start\n', rss - rss0, peak - peak0);
clear out big;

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
