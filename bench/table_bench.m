% Spin tables through the real host: what a call on a large table costs
% beside what the host itself spends on a matrix of that size, and how a
% long pulse on a large table spreads over the cores. Each figure is printed
% beside the one it is held against, best of several runs in this one run.
% Where the caller sets mexDir and octDir, both Octave forms run, one after
% the other (the MEX form hands its result to Octave through a copy, the
% native form without one); otherwise the extensions on the path.

n = 1e6;

% (Functions of this script, defined before their first use.)
function t = timed(f)
  t0 = tic;
  f();
  t = toc(t0);
end

function t = best_of(f, runs)
  t = Inf;
  for r = 1:runs
    t = min(t, timed(f));
  end
end

rand('seed', 7);
T = [0.01 * rand(3, n); zeros(2, n); ones(1, n); 3 * ones(1, n); ones(1, n); ...
     0.1 * ones(1, n); ones(1, n); 0.9 * ones(1, n); zeros(1, n); ones(1, n)];
one = struct('tp', 5e-6, 'RFamp', 200, 'RFphase', 0, 'Gx', 10, 'Gy', -5, 'Gz', 2);

forms = {'', ''};
if exist('mexDir', 'var') && exist('octDir', 'var')
  forms = {'MEX form', mexDir; 'native form', octDir};
end
for f = 1:rows(forms)
  if ~isempty(forms{f, 2})
    addpath(forms{f, 2});
    clear SimEnsemble;
    printf('\n== %s (%s)\n', forms{f, 1}, forms{f, 2});
  end
  % One step: the call is almost all reading, checking and writing the table,
  % against T + 0, which makes and fills a matrix of the same size. Each pair
  % is timed side by side, the better of each kept.
  printf('1e6-spin table (13 rows), one step; target: at most 2.5x T + 0\n');
  printf('%-28s %9s %9s %7s\n', 'call', 'call s', 'T+0 s', 'ratio');
  for threads = [1 4]
    tCall = Inf;
    tPlus = Inf;
    for r = 1:7
      tPlus = min(tPlus, timed(@() T + 0));
      tCall = min(tCall, timed(@() SimEnsemble(T, one, 'Threads', threads)));
    end
    printf('%-28s %9.3f %9.3f %7.2f\n', sprintf('SimEnsemble, %d thread%s', threads, ...
           repmat('s', 1, threads > 1)), tCall, tPlus, tCall / tPlus);
  end

  % 1000 steps: the speed-up over one thread, per thread used.
  N = 1000;
  k = 0:N-1;
  pulse = struct('tp', 5e-3, 'RFamp', 200 * sin(0.01 * k) .* (mod(k, 4) ~= 0), ...
                 'RFphase', 0.001 * k, 'Gx', 10 * ones(1, N), ...
                 'Gy', -5 * ones(1, N), 'Gz', 2 * ones(1, N));
  every = nproc();  % the cores of this process's affinity mask
  t1 = best_of(@() SimEnsemble(T, pulse), 2);
  printf(['\n1e6-spin table x %d steps; targets: 3.5x on 4 threads, 0.7 x threads on all ' ...
          '%d cores\n'], N, every);
  printf('%-10s %9s %12s %9s %11s\n', 'threads', 's', 'spin-steps/s', 'speed-up', 'per thread');
  printf('%-10d %9.3f %12.3e %9.2f %11.2f\n', 1, t1, n * N / t1, 1, 1);
  for threads = unique([4 every])
    tP = best_of(@() SimEnsemble(T, pulse, 'Threads', threads), 3);
    printf('%-10d %9.3f %12.3e %9.2f %11.2f\n', threads, tP, n * N / tP, t1 / tP, ...
           t1 / tP / threads);
  end
  if ~isempty(forms{f, 2})
    rmpath(forms{f, 2});
  end
end
