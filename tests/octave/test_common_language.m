% Every .m file the toolbox ships (help files, Contents.m, examples and their
% helpers) is written in the language that MATLAB and Octave share; the scan
% names each file and line where it finds an Octave-only construct.

% The scan itself, on lines it must flag and lines it must pass.
flagged = {'printf(''%d\n'', 3);', 'x += 1;', 'k++;', 'if a != b, end', '# note', ...
           'endif', 'y = x ** 2;', 's = "a\tb";', 'unwind_protect', ...
           '%!test', '%! assert (!true == false)', 'puts(''x'')', ...
           'c = nthargout(2, @max, [1 3]);', 'colormap(viridis(64));', 'colormap viridis', ...
           'c = [1 1 1; cubehelix(32)];', 'n = columns(A) * rows(A);', 'fflush(stdout);', ...
           'pkg load parallel', 'x = postpad(x, 4);', 'k = min(nproc(), 4);', 'v = tolower(s);', ...
           'parts = parcellfun(4, @f, c);', 'if __octave_config_info__(''ENABLE_64''), end', ...
           'plot(x, y, ''b-'', x, z, ''r:'', ''LineWidth'', 1.5);'};
for k = 1:numel(flagged)
  lines = flagged(k);
  if strcmp(flagged{k}, '%!test')
    lines = {'%!test', '%! x += 1;'};
  end
  assert(~isempty(octave_only(lines)), 'the scan misses: %s', flagged{k});
end
passed = {'fprintf(''%d # not a comment\n'', 3);', 'y = x'' * 2;  % transpose', ...
          'if a ~= b, end', 's = sprintf(''it''''s 100%%'');', 'c = {''!'', ''#''};', ...
          '%!assert (SimEnsemble (s, p), s)', 'z = x.'' + a(end-1);', ...
          'rows = size(A, 1);', 'u = unique(A, ''rows'');', 's.columns = 3; n = s.columns + 1;', ...
          'n = numfields(s);', 'if isrow(v) && iscolumn(w), end', 'colormap(turbo(64));', ...
          'k = nproc();  % Octave only, behind a test of OCTAVE_VERSION', ...
          'fprintf(''viridis, pkg and columns in a string\n'');', ...
          'isOctave = exist(''OCTAVE_VERSION'', ''builtin'') ~= 0;', ...
          'plot(x, y, ''--'', ''color'', [1 0.6 0], ''linewidth'', 2);', ...
          'set(plot(x, y, ''b-'', x, z, ''r:''), ''LineWidth'', 1.5);'};
for k = 1:numel(passed)
  assert(isempty(octave_only(passed(k))), 'the scan flags: %s (%s)', passed{k}, ...
         strjoin(octave_only(passed(k)), ', '));
end
assert(~isempty(octave_only({'x = 1;', 'function f()', '  y = 2;', 'end', 'z = 3;'})), ...
       'the scan misses script code after a local function');
assert(isempty(octave_only({'x = 1;', 'f();', 'function f()', '  y = 2;', 'end'})));
% Names that a file takes as arguments or assigns are its own variables.
assert(isempty(octave_only({'function h = panel(row, rows)', '  h = row / rows;', 'end'})));
assert(isempty(octave_only({'[index, n] = max(x);', 'y = index(1) + n;'})));
assert(isempty(octave_only({'for vec = eye(3)', '  disp(vec);', 'end'})));
assert(isempty(octave_only({'f = @(index, rows) index + rows;'})));

% The shipped files.
root = getenv('TOOLBOX_SOURCE_DIR');
files = [shipped_m_files(fullfile(root, 'src')), shipped_m_files(fullfile(root, 'examples')), ...
         {fullfile(getenv('TOOLBOX_MEX_DIR'), 'Contents.m'), fullfile(root, 'build_toolbox.m')}];
assert(numel(files) > 20, 'found only %d shipped .m files under %s', numel(files), root);
problems = {};
for k = 1:numel(files)
  text = fileread(files{k});
  lines = regexp(strrep(text, sprintf('\r'), ''), '\n', 'split');
  for what = octave_only(lines)
    problems{end+1} = sprintf('%s %s', files{k}, what{1});
  end
end
% The code of the guide's pages, which readers paste into either host.
pages = dir(fullfile(root, 'docs', 'guide', '*.md'));
for k = 1:numel(pages)
  text = strrep(fileread(fullfile(root, 'docs', 'guide', pages(k).name)), sprintf('\r'), '');
  blocks = regexp(text, '^```octave\n(.*?)^```', 'tokens', 'lineanchors');
  for j = 1:numel(blocks)
    for what = octave_only(regexp(blocks{j}{1}, '\n', 'split'))
      problems{end+1} = sprintf('docs/guide/%s, code block %d, %s', pages(k).name, j, what{1});
    end
  end
end
if ~isempty(problems)
  error('test:octaveOnly', 'Octave-only constructs in shipped files:\n  %s', ...
        strjoin(problems, sprintf('\n  ')));
end
