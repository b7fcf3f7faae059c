% build_toolbox.m, the build without CMake, run in Octave into a scratch
% folder: it writes every extension of the CMake build with its help files,
% Contents.m and the functions in the host's language, and its extensions
% give the same results as those in build/mex, to the last bit (both builds
% round alike: no contraction into fused multiply-adds, no fast-math), on
% calls that take the lane kernels (spin tables, threads) and the scalar
% paths, and raise the same errors.

mexdir = getenv('TOOLBOX_MEX_DIR');
root = getenv('TOOLBOX_SOURCE_DIR');
folder = tempname();

% The calls, with the CMake build's extensions on the path.
[calls, sequence] = parity_calls();
expected = cellfun(@(c) c(), calls, 'UniformOutput', false);

% Each function of the CMake build is called above.
built = dir(fullfile(mexdir, '*.mex'));
names = cellfun(@(f) f(1:end-4), {built.name}, 'UniformOutput', false);
for k = 1:numel(names)
  assert(any(~cellfun(@isempty, strfind(cellfun(@func2str, calls, 'UniformOutput', false), names{k}))), ...
         'no call of %s', names{k});
end

addpath(root);
unwind_protect
  evalc('build_toolbox(folder)');
  rmpath(mexdir);
  clear(names{:});
  addpath(folder);
  for k = 1:numel(names)
    where = which(names{k});
    assert(strncmp(where, folder, numel(folder)), '%s comes from %s', names{k}, where);
  end

  for k = 1:numel(calls)
    assert(isequal(calls{k}(), expected{k}), 'call %d differs from the CMake build: %s', k, ...
           func2str(calls{k}));
  end

  % Beside the extensions: their help files, the same Contents.m, and the
  % functions in the host's language with their private helpers, all as the
  % CMake build writes them.
  % But for what it leaves out (TOOLBOX_BUILD_LEFT_OUT: WriteIsmrmrd, on
  % libismrmrd, with its helpers), whose lines the CMake build's index
  % holds and its own does not.
  leftOut = strsplit(getenv('TOOLBOX_BUILD_LEFT_OUT'), ' ');
  for file = dir(fullfile(mexdir, '*.m'))'
    if any(strcmp(leftOut, file.name))
      continue;
    end
    expected = fileread(fullfile(mexdir, file.name));
    if strcmp(file.name, 'Contents.m')
      for name = leftOut
        [~, stem] = fileparts(name{1});
        expected = regexprep(expected, ['\n%   ' stem ' +- [^\n]*'], '');
      end
      expected = regexprep(expected, '\n%\n% [A-Z][a-z ]*(?=\n%\n)', '');
    end
    assert(strcmp(fileread(fullfile(folder, file.name)), expected), ...
           '%s differs from the CMake build''s', file.name);
  end
  for file = dir(fullfile(mexdir, 'private', '*.m'))'
    if any(strcmp(leftOut, ['private/' file.name]))
      continue;
    end
    assert(exist(fullfile(folder, 'private', file.name), 'file') == 2, 'no private/%s', file.name);
  end
  p = HardPulse(90, 1e-3, 10);
  out = SimEnsemble(make_spin(), p);
  assert(out.M, [0 1 0], 1e-12);

  % Bad input is refused before anything is built.
  expect_error('build_toolbox:notChar', @build_toolbox, 5);
unwind_protect_cleanup
  rmpath(folder);
  rmpath(root);
  addpath(mexdir);
  if exist(folder, 'dir')
    confirm_recursive_rmdir(false, 'local');
    rmdir(folder, 's');
  end
  delete(sequence);
end_unwind_protect
