% The installed Octave package against the extensions of the CMake build:
% SimEnsemble on the same spin table and pulse, in spin-steps per second,
% each side the best of several calls, the two sides taking turns so that a
% busy machine slows both alike. The package is installed by "pkg install"
% into a scratch prefix (the user's package lists stay as they were) and
% removed afterwards. Target: the package within 10 % of the build.
%
% Environment: TOOLBOX_PACKAGE (the tarball), TOOLBOX_MEX_DIR (the build's
% extensions).

tarball = getenv('TOOLBOX_PACKAGE');
mexdir = getenv('TOOLBOX_MEX_DIR');
assert(exist(tarball, 'file') == 2, 'no package at %s', tarball);

n = 20000;
N = 1000;
pulse = struct('tp', 2e-3, 'RFamp', 200 * sin(0.01 * (1:N)), 'RFphase', 0.001 * (1:N), ...
               'Gx', 10 * ones(1, N), 'Gy', -5 * ones(1, N), 'Gz', 2 * ones(1, N));
table = [0.01 * (1:n); zeros(4, n); ones(1, n); 3 * ones(1, n); ones(1, n); ...
         0.1 * ones(1, n); ones(1, n); 0.9 * ones(1, n); zeros(1, n); ones(1, n)];

root = tempname();
mkdir(root);
pkg('prefix', fullfile(root, 'share'), fullfile(root, 'arch'));
pkg('local_list', fullfile(root, 'local_packages'));
pkg('global_list', fullfile(root, 'global_packages'));
unwind_protect
  rmpath(mexdir);
  t0 = tic;
  pkg('install', '-local', tarball);
  installSeconds = toc(t0);
  pkg('load', 'bloch-toolbox');
  info = pkg('list', 'bloch-toolbox');
  installed = info{1}.dir;
  pkg('unload', 'bloch-toolbox');

  % Each side from its own folder on the path, the other's off it.
  sides = {'build/mex', mexdir; 'installed package', installed};
  best = Inf(1, 2);
  results = cell(1, 2);
  for round = 1:5
    for s = 1:2
      addpath(sides{s, 2});
      clear SimEnsemble;
      assert(strncmp(which('SimEnsemble'), sides{s, 2}, numel(sides{s, 2})));
      t0 = tic;
      results{s} = SimEnsemble(table, pulse);
      best(s) = min(best(s), toc(t0));
      rmpath(sides{s, 2});
    end
  end
  clear SimEnsemble;
  assert(isequal(results{1}, results{2}), 'the package and the build differ');
  printf('SimEnsemble, %d spins x %d steps as a table, one thread (best of 5; pkg install took %.0f s)\n', ...
         n, N, installSeconds);
  for s = 1:2
    printf('  %-18s %10.3e spin-steps/s  %7.1f ms\n', sides{s, 1}, n * N / best(s), 1e3 * best(s));
  end
  printf('  package speed / build speed %5.2f   (target: at least 0.90)\n', best(1) / best(2));
  pkg('uninstall', '-local', 'bloch-toolbox');
unwind_protect_cleanup
  addpath(mexdir);
  confirm_recursive_rmdir(false, 'local');
  rmdir(root, 's');
end_unwind_protect
