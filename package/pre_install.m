function pre_install(desc)
  % "pkg install" says nothing until it has compiled every extension, which
  % takes a minute or more: one line first, so that the wait is not taken
  % for a hang. post_install says how long it took.
  makefile = fileread(fullfile('src', 'Makefile'));
  names = regexp(makefile, '(?m)^EXTENSIONS = ([^\n]*)', 'tokens', 'once');
  count = numel(strsplit(strtrim(names{1}), ' '));
  % pkg runs make on as many jobs as nproc('overridable') gives.
  cores = nproc('overridable');
  printf(['%s %s: compiling %d extensions with mkoctfile on %d core%s; this takes about ' ...
          '%s ...\n'], desc.name, desc.version, count, cores, plural(cores), estimate(cores));
  fflush(stdout);
  setenv('BLOCH_TOOLBOX_INSTALL_START', sprintf('%.12g', now()));
end

function text = estimate(cores)
  % About 240 core-seconds of compiling at -O3, of which a third does not
  % spread over more cores.
  seconds = 80 + 160 / cores;
  if seconds >= 90
    text = sprintf('%.0f minutes', seconds / 60);
  else
    text = sprintf('%.0f s', 10 * round(seconds / 10));
  end
end

function s = plural(n)
  s = '';
  if n ~= 1
    s = 's';
  end
end
