function pre_install(desc)
  % "pkg install" says nothing until it has compiled every extension, which
  % takes a minute or two: one line first, so that the wait is not taken
  % for a hang; post_install says how long it took.
  makefile = fileread(fullfile('src', 'Makefile'));
  names = regexp(makefile, '(?m)^EXTENSIONS = ([^\n]*)', 'tokens', 'once');
  count = numel(strsplit(strtrim(names{1}), ' '));
  printf('%s %s: compiling %d extensions with mkoctfile; this takes a minute or two ...\n', ...
         desc.name, desc.version, count);
  fflush(stdout);
  setenv('BLOCH_TOOLBOX_INSTALL_START', sprintf('%.17g', now()));
end
