% The two Octave forms of the extensions side by side in one session: the
% MEX form (build/mex, Octave's MEX layer) and the native form (build/oct,
% Octave's own values), best of five runs each, run one after the other so
% that both see the same machine. mexDir and octDir name the folders.
%
%   struct, N = 1     host cost per spin of a 20,000-spin struct array
%                     through a one-step pulse (target for the native form:
%                     at most 0.8 us)
%   struct 1e4 x 1e3  SimEnsemble, 10,000 spins x 1,000 steps as a struct
%                     array (target: the native form at least 1.5x the MEX)
%
% The two forms on spin tables are timed by table_bench.m.

spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 3, 'T1', 1, 'T2', 0.1, ...
              'M0', 1, 'B1', 0.9, 'B0', 0, 'RS', 1);
% (A function of this script, defined before its first use.)
function t = best_of(f, runs)
  t = Inf;
  for r = 1:runs
    t0 = tic;
    f();
    t = min(t, toc(t0));
  end
end

few = repmat(spin, 1, 20000);
many = repmat(spin, 1, 10000);
for i = 1:numel(many)
  many(i).r = [0.01 * i, 0, 0];
end
k = 0:999;
pulse = struct('tp', 5e-3, 'RFamp', 200 * sin(0.01 * k), 'RFphase', 0.001 * k, ...
               'Gx', 10 * ones(1, 1000), 'Gy', -5 * ones(1, 1000), 'Gz', 2 * ones(1, 1000));
step = struct('tp', 5e-6, 'RFamp', 200, 'RFphase', 0, 'Gx', 10, 'Gy', -5, 'Gz', 2);

forms = {'MEX', mexDir; 'native', octDir};
figures = zeros(rows(forms), 2);
for f = 1:rows(forms)
  addpath(forms{f, 2});
  clear SimEnsemble;
  figures(f, 1) = 1e6 * best_of(@() SimEnsemble(few, step), 5) / numel(few);
  figures(f, 2) = best_of(@() SimEnsemble(many, pulse), 3);
  rmpath(forms{f, 2});
end

printf('Octave forms (best of several runs, one session)\n');
printf('%-8s %12s %14s\n', 'form', 'struct N=1', 'struct 1e4x1e3');
for f = 1:rows(forms)
  printf('%-8s %9.2f us %12.3f s\n', forms{f, 1}, figures(f, 1), figures(f, 2));
end
printf('native struct N=1: %.2f us per spin (target at most 0.8)\n', figures(2, 1));
printf('native struct 1e4x1e3: %.2fx the MEX form (target at least 1.5)\n', ...
       figures(1, 2) / figures(2, 2));
