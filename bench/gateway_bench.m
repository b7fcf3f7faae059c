% Throughput of the extensions through the real host, in spin-steps per
% second (spins x steps / seconds), best of three runs, and what the host's
% part of a call costs per spin.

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

% A complex B1 for the complex-sensitivity path; two transmit channels, as
% the kernel benchmark runs them (both playing the pulse, 0.45*exp(0.3i) each).
spinsComplex = spins;
[spinsComplex.B1] = deal(0.9 * exp(0.3i));
spinsMulti = spins;
[spinsMulti.B1] = deal(0.45 * exp(0.3i * [1 1]));
pulses = repmat(pulse, 1, 2);
% One step of the same pulse: the call is then almost all host (reading the
% spins, the copy with its fresh M, handing it back and clearing it).
step = struct('tp', 5e-6, 'RFamp', 200, 'RFphase', 0, 'Gx', 10, 'Gy', -5, 'Gz', 2);
steps = repmat(step, 1, 2);

% Each function that takes a spin array: through the host with the whole
% pulse, and its host cost per spin with the one-step pulse; beside them the
% kernel's fast path and scalar reference (fast_path_bench --summary=FILE,
% named by kernelSummary where the caller sets it), best of three runs.
calls = {
  'SimEnsemble', @() SimEnsemble(spins, pulse), @() SimEnsemble(spins, step)
  'SimEnsembleComplex', @() SimEnsembleComplex(spinsComplex, pulse), @() SimEnsembleComplex(spinsComplex, step)
  'SimEnsembleIdeal', @() SimEnsembleIdeal(spins, pulse), @() SimEnsembleIdeal(spins, step)
  'SimEnsembleMultiTx', @() SimEnsembleMultiTx(spinsMulti, pulses), @() SimEnsembleMultiTx(spinsMulti, steps)
  'RecordEnsemble', @() RecordEnsemble(spins, pulse), @() RecordEnsemble(spins, step)
  'RecordEnsembleUniform', @() RecordEnsembleUniform(spins, pulse, 1, 0.1, 1), ...
      @() RecordEnsembleUniform(spins, step, 1, 0.1, 1)
  'RecordPrecession', @() RecordPrecession(spins, pulse), @() RecordPrecession(spins, step)
};
kernel = struct('name', {}, 'size', {}, 'scalar', {}, 'fast', {});
if exist('kernelSummary', 'var') && exist(kernelSummary, 'file')
  fid = fopen(kernelSummary);
  line = fgetl(fid);
  while ischar(line)
    f = strsplit(line, sprintf('\t'));
    kernel(end + 1) = struct('name', f{1}, 'size', f{2}, 'scalar', str2double(f{3}), ...
                             'fast', str2double(f{4}));
    line = fgetl(fid);
  end
  fclose(fid);
end
size1 = sprintf('%dx%d', nSpins, N);
printf('%d spins x %d steps (host cost: the same spins, one step)\n', nSpins, N);
printf('%-22s %11s %11s %6s %11s %9s\n', 'function', 'scalar /s', 'fast /s', 'ratio', ...
       'host /s', 'host/spin');
for b = 1:rows(calls)
  whole = Inf;
  host = Inf;
  for run = 1:3
    whole = min(whole, timed(calls{b, 2}));
    host = min(host, timed(calls{b, 3}));
  end
  k = kernel(strcmp({kernel.name}, calls{b, 1}) & strcmp({kernel.size}, size1));
  if isempty(k)
    k = struct('scalar', NaN, 'fast', NaN);
  end
  printf('%-22s %11.3e %11.3e %6.2f %11.3e %6.2f us\n', calls{b, 1}, k.scalar, k.fast, ...
         k.fast / k.scalar, nSpins * N / whole, 1e6 * host / nSpins);
end

% SimEnsemble on the larger grid of the kernel benchmark.
n2 = 4096; N2 = 4096;
spins2 = repmat(spin, 1, n2);
for i = 1:n2
  spins2(i).r = [0.01 * i, 0, 0];
end
k2 = 0:N2-1;
pulse2 = struct('tp', 5e-3, 'RFamp', 200 * sin(0.01 * k2) .* (mod(k2, 4) ~= 0), ...
                'RFphase', 0.001 * k2, 'Gx', 10 * ones(1, N2), ...
                'Gy', -5 * ones(1, N2), 'Gz', 2 * ones(1, N2));
whole = min(arrayfun(@(r) timed(@() SimEnsemble(spins2, pulse2)), 1:3));
k = kernel(strcmp({kernel.name}, 'SimEnsemble') & strcmp({kernel.size}, sprintf('%dx%d', n2, N2)));
if isempty(k)
  k = struct('scalar', NaN, 'fast', NaN);
end
printf('%-22s %11.3e %11.3e %6.2f %11.3e   (%d x %d)\n', 'SimEnsemble', k.scalar, k.fast, ...
       k.fast / k.scalar, n2 * N2 / whole, n2, N2);

% TraceSpin at 1e5 steps: the call through the host against the tracer alone.
NT = 1e5;
kt = 0:NT-1;
tpulse = struct('tp', 1e-2, 'RFamp', 200 * sin(0.001 * kt), 'RFphase', 0.001 * kt, ...
                'Gx', 10 * ones(1, NT), 'Gy', zeros(1, NT), 'Gz', 2 * ones(1, NT));
whole = Inf;
for run = 1:10
  t0 = tic;
  [tx, ty, tz] = TraceSpin(3, [0.01 0 0], [0 0 1], tpulse);
  whole = min(whole, toc(t0));
end
clear tx ty tz;
k = kernel(strcmp({kernel.name}, 'TraceSpin'));
tracer = NaN;
if ~isempty(k)
  tracer = NT / k(1).scalar;
end
printf('%-22s %d steps: %.2f ms through the host, %.2f ms in the tracer\n', 'TraceSpin', NT, ...
       1e3 * whole, 1e3 * tracer);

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
