% The checks shipped with the functions written in the host's language (the
% .m files beside the extensions that are no extension's help), run against
% the extensions of the build as "test NAME" runs them: each builder against
% the simulators.

mexdir = getenv('TOOLBOX_MEX_DIR');
ran = 0;
for file = dir(fullfile(mexdir, '*.m'))'
  [~, name] = fileparts(file.name);
  if strcmp(name, 'Contents') || exist(fullfile(mexdir, [name '.mex']), 'file')
    continue;
  end
  [ok, total] = test(name, 'quiet');
  if total == 0 || ok ~= total
    test(name, 'normal');
    error('test:builders', 'test %s: %d of %d passed', name, ok, total);
  end
  ran = ran + 1;
end
assert(ran >= 5, 'only %d functions beside the extensions in %s', ran, mexdir);
