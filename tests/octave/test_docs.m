% The README's table of functions lists every function of Contents.m, and it
% and the pages of the user guide give every
% extension's call form exactly as its help file does, and the README lists
% every example script.

mexdir = getenv('TOOLBOX_MEX_DIR');
docs = getenv('TOOLBOX_SOURCE_DIR');
readme = fileread(fullfile(docs, 'README.md'));
pages = dir(fullfile(docs, 'docs', 'guide', '*.md'));
assert(~isempty(pages), 'no pages in docs/guide');
guide = '';
for k = 1:numel(pages)
  guide = [guide fileread(fullfile(docs, 'docs', 'guide', pages(k).name)) sprintf('\n')];
end
extensions = dir(fullfile(mexdir, '*.mex'));
assert(~isempty(extensions), 'no extensions in %s', mexdir);

for k = 1:numel(extensions)
  [~, name] = fileparts(extensions(k).name);
  lines = help_lines(fullfile(mexdir, [name '.m']));
  forms = regexp(lines, ['^\s+((?:(?:\[[^\]]*\]|[A-Za-z]\w*)\s*=\s*)?' name '\([^)]*\))\s*$'], ...
                 'tokens', 'once');
  forms = [forms{:}];
  if isempty(forms)
    error('test:docs', 'help of %s gives no call form', name);
  end
  form = forms{1};

  row = regexp(readme, ['^\| `' name '` \|[^\n]*'], 'match', 'once', 'lineanchors');
  if isempty(row)
    error('test:docs', 'README: no row for %s in the table of functions', name);
  end
  if isempty(strfind(row, ['`' form '`']))
    error('test:docs', 'README: the row of %s does not give its call form `%s`:\n  %s', ...
          name, form, row);
  end

  section = regexp(guide, ['^## ' name '\s*\n\s*```octave\n([^\n]*)\n'], 'tokens', 'once', ...
                   'lineanchors');
  if isempty(section)
    error('test:docs', 'user guide: no section "## %s" opening with its call form', name);
  end
  if ~strcmp(strtrim(section{1}), form)
    error('test:docs', 'user guide: section %s gives `%s`, its help file `%s`', ...
          name, strtrim(section{1}), form);
  end
end

% Every function of Contents.m has its row in the README's table.
index = fileread(fullfile(mexdir, 'Contents.m'));
listed = regexp(index, '^%   (\w+) +- ', 'tokens', 'lineanchors');
for k = 1:numel(listed)
  if isempty(regexp(readme, ['^\| `' listed{k}{1} '` \|'], 'once', 'lineanchors'))
    error('test:docs', 'README: no row for %s in the table of functions', listed{k}{1});
  end
end

% ... and, where the build made the pages, a page of its own (the functions
% that the build adds to Contents.m, WriteIsmrmrd among them, too).
pages = fullfile(fileparts(mexdir), 'doc');
if exist(fullfile(pages, 'index.html'), 'file')
  for k = 1:numel(listed)
    if ~exist(fullfile(pages, [listed{k}{1} '.html']), 'file')
      error('test:docs', 'the pages: no page for %s', listed{k}{1});
    end
  end
end

scripts = dir(fullfile(docs, 'examples', '*.m'));
for k = 1:numel(scripts)
  if isempty(strfind(readme, ['| `' scripts(k).name '` |']))
    error('test:docs', 'README: examples/%s is not in the list of examples', scripts(k).name);
  end
end
