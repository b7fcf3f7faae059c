% The Octave package: "pkg install" of the tarball into a scratch prefix,
% "pkg load", and the installed functions work and have their help. The
% user's own package lists are never touched.

tarball = getenv('TOOLBOX_PACKAGE');
mexdir = getenv('TOOLBOX_MEX_DIR');
assert(exist(tarball, 'file') == 2, 'no package at %s', tarball);

% Results of the extensions built by CMake, to compare with the package's.
pulse = make_pulse(1e-3, 250 * ones(1, 50), zeros(1, 50), zeros(1, 50), ...
                   zeros(1, 50), 100 * ones(1, 50));
spins = repmat(make_spin('T1', 0.5, 'T2', 0.05), 1, 7);
for k = 1:numel(spins)
  spins(k).r = [0 0 (k - 4) / 3];
end
% In a file of its own: other sessions on the machine may run this test too.
[~, stem] = fileparts(tempname());
sequence = write_sequence_file(tempdir(), [stem '_package_test.seq'], ...
  {'[BLOCKS]', '1 10 1 0 0 1 1 0', '', '[RF]', '1 2500 1 0 0 0 0 0', '', ...
   '[TRAP]', '1 1000 10 20 10 0', '', '[ADC]', '1 8 5000 10 0 0', '', ...
   '[SHAPES]', 'shape_id 1', 'num_samples 100', '1', '0', '0', '97', ''});
userLists = {pkg('local_list'), pkg('global_list')};
userState = cellfun(@list_state, userLists, 'UniformOutput', false);
root = tempname();
unwind_protect
  calls = {@() SimEnsemble(spins, pulse), ...
           @() nthargout(1:2, @RecordEnsemble, spins, pulse), ...
           @() nthargout(1:3, @TraceSpin, 20, [0 0 0.5], [0 0 1], pulse), ...
           @() nthargout(1:3, @ReadPulseq, sequence)};
  expected = cellfun(@(c) c(), calls, 'UniformOutput', false);
  rmpath(mexdir);
  clear SimEnsemble RecordEnsemble TraceSpin EchoShape ReadPulseq
  assert(isempty(which('SimEnsemble')));

  mkdir(root);
  pkg('prefix', fullfile(root, 'share'), fullfile(root, 'arch'));
  pkg('local_list', fullfile(root, 'local_packages'));
  pkg('global_list', fullfile(root, 'global_packages'));
  % It says that it compiles before it does, and how long it took.
  said = evalc('pkg(''install'', ''-local'', tarball);');
  compiling = regexp(said, 'bloch-toolbox [\d.]+: compiling (\d+) extensions with mkoctfile; this takes', 'tokens', 'once');
  assert(~isempty(compiling), 'pkg install says: %s', said);
  assert(str2double(compiling{1}) == numel(dir(fullfile(mexdir, '*.mex'))), said);
  assert(~isempty(regexp(said, 'bloch-toolbox [\d.]+: compiled and installed in \d+ s', 'once')), said);
  assert(regexp(said, 'compiling') < regexp(said, 'compiled and installed'), said);
  pkg('load', 'bloch-toolbox');
  info = pkg('list', 'bloch-toolbox');
  installed = info{1}.dir;
  assert(strncmp(installed, root, numel(root)));

  % The package holds every extension of the build, each with its help.
  built = dir(fullfile(mexdir, '*.mex'));
  for k = 1:numel(built)
    [~, name] = fileparts(built(k).name);
    where = which(name);
    if ~strncmp(where, root, numel(root))
      error('test:package', '%s comes from %s, not from the package', name, where);
    end
    % In Octave's native form.
    [~, ~, form] = fileparts(where);
    assert(strcmp(form, '.oct'), '%s is installed as %s, not as .oct', name, where);
    lines = help_lines(fullfile(installed, [name '.m']));
    check_help(name, lines);
    text = get_help_text(name);
    if ~strncmp(strtrim(text), strtrim(lines{1}), numel(strtrim(lines{1})))
      error('test:package', '"help %s" does not print its help after pkg load', name);
    end
  end
  % And every function in the host's language beside them, with its helpers.
  for file = dir(fullfile(mexdir, '*.m'))'
    [~, name] = fileparts(file.name);
    if strcmp(name, 'Contents') || exist(fullfile(mexdir, [name '.mex']), 'file')
      continue;
    end
    if ~strncmp(which(name), root, numel(root))
      error('test:package', '%s comes from %s, not from the package', name, which(name));
    end
    check_help(name, help_lines(fullfile(installed, [name '.m'])));
  end
  % WriteIsmrmrd, where the build has it, with its writer compiled at install.
  if exist(fullfile(mexdir, 'WriteIsmrmrd.m'), 'file')
    assert(~isempty(dir(fullfile(installed, 'private', 'ismrmrd_write.oct'))), 'no private/ismrmrd_write.oct');
    raw = [tempname() '.h5'];
    samples = struct('t', [0 1e-5], 'step', [1 2], 'block', [1 1], 'phase', [0 0], 'k', zeros(3, 2));
    WriteIsmrmrd(raw, [1 2], samples, [], 'FOV', [0.2 0.2 0.005]);
    assert(~isempty(dir(raw)), 'the installed WriteIsmrmrd wrote no file');
    delete(raw);
  end
  assert(isequal(HardPulse(90, 1e-3, 4), struct('tp', 1e-3, 'RFamp', 250 * ones(1, 4), ...
         'RFphase', zeros(1, 4), 'Gx', zeros(1, 4), 'Gy', zeros(1, 4), 'Gz', zeros(1, 4))));
  text = evalc('help(installed)');
  assert(~isempty(strfind(text, 'Bloch simulation toolbox')));

  % The checks shipped with the help files, against the installed
  % extensions: all of them through "pkg test", one function's through
  % "test", and a demo that draws off screen. pkg writes its log into the
  % current folder.
  here = pwd();
  cd(root);
  text = evalc('pkg(''test'', ''bloch-toolbox'')');
  cd(here);
  passed = regexp(text, 'PASS\s+(\d+)', 'tokens', 'once');
  failed = regexp(text, 'FAIL\s+(\d+)', 'tokens', 'once');
  assert(~isempty(passed) && str2double(passed{1}) >= numel(built), ...
         'pkg test ran too few checks:\n%s', text);
  assert(strcmp(failed{1}, '0'), 'pkg test failed:\n%s', text);
  [ok, total] = test('SimEnsemble', 'quiet');
  assert(total > 0 && ok == total, 'test SimEnsemble: %d of %d passed', ok, total);
  set(0, 'defaultfigurevisible', 'off');
  evalc('demo(''SimEnsemble'')');
  assert(~isempty(get(0, 'children')), 'demo SimEnsemble drew nothing');
  close all;
  % The examples come in the doc folder, away from the functions, every one
  % of which (Contents.m too) carries checks. ("pkg test" searches the doc
  % folder as well, and lists the example scripts as files without checks.)
  assert(exist(fullfile(installed, 'doc', 'examples', 'slice_profile.m'), 'file') == 2);
  assert(exist(fullfile(installed, 'examples'), 'dir') == 0);
  log = fileread(fullfile(root, 'fntests.log'));
  unchecked = regexp(log, 'Files with no tests:(.*)$', 'tokens', 'once');
  for file = regexp(strtrim(unchecked{1}), '\s+', 'split')
    assert(isempty(file{1}) || ~strcmp(fileparts(file{1}), installed), ...
           'pkg test finds no checks in %s', file{1});
  end
  % "news" and "citation" of the package print its NEWS and CITATION.
  version = info{1}.version;
  text = evalc('news(''bloch-toolbox'')');
  assert(~isempty(strfind(text, ['## ' version ' '])), 'news bloch-toolbox:\n%s', text);
  text = evalc('citation(''bloch-toolbox'')');
  assert(~isempty(strfind(text, ['version ' version])), 'citation bloch-toolbox:\n%s', text);
  % The HTML pages, where the build wrote them, with MATLAB's help files.
  built = fullfile(fileparts(mexdir), 'doc');
  if exist(fullfile(built, 'index.html'), 'file')
    pages = dir(fullfile(built, '*.html'));
    for k = 1:numel(pages)
      assert(exist(fullfile(installed, 'doc', pages(k).name), 'file') == 2, ...
             'the package has no doc/%s', pages(k).name);
    end
    assert(exist(fullfile(installed, 'doc', 'helptoc.xml'), 'file') == 2);
    assert(exist(fullfile(installed, 'doc', 'info.xml'), 'file') == 2);
    % BlochDoc finds them in the installed package, not in the build.
    assert(strcmp(BlochDoc('SimEnsemble'), fullfile(installed, 'doc', 'SimEnsemble.html')), ...
           'BlochDoc gives %s', BlochDoc('SimEnsemble'));
  end

  % The same results as the extensions built by CMake, to the last bit: both
  % builds round alike (no contraction into fused multiply-adds, no fast-math).
  for k = 1:numel(calls)
    assert(isequal(calls{k}(), expected{k}), 'call %d differs from the build', k);
  end
  text = evalc('B = EchoShape(zeros(2, 3));');
  assert(strcmp(text, sprintf('numDimensions = 2 \nnumElements[0] = 2 \nnumElements[1] = 3 \n')));
  assert(isequal(B, zeros(2, 3)));

  % Errors come through with their identifier and the message given once.
  try
    SimEnsemble([make_spin(), make_spin('M', [1 0])], pulse);
    error('test:noError', 'a bad spin was accepted');
  catch err
    assert(strcmp(err.identifier, 'SimEnsemble:tooShort'));
    assert(strcmp(err.message, 'SimEnsemble: spin 2: field ''M'' has 2 values, 3 are needed'));
  end

  pkg('unload', 'bloch-toolbox');
  assert(isempty(which('SimEnsemble')));
  pkg('uninstall', '-local', 'bloch-toolbox');
  assert(isempty(pkg('list', 'bloch-toolbox')));
unwind_protect_cleanup
  % Whatever failed, nothing of this run stays in the shared temporary folder.
  if exist(root, 'dir')
    confirm_recursive_rmdir(false, 'local');
    rmdir(root, 's');
  end
  delete(sequence);
end_unwind_protect

for k = 1:numel(userLists)
  assert(isequal(list_state(userLists{k}), userState{k}), ...
         'the package list %s was changed', userLists{k});
end
