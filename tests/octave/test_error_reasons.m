% Every reason that a shipped function can raise, read from the sources, is
% named where its user looks: in the table of reasons (or of warnings) of
% the page on errors and warnings, and in the function's own section of the
% user guide. The functions are those the build lists, with the source
% given there; a new function, or a new reason in any file a function
% reaches, is held to the pages without a change here.

root = getenv('TOOLBOX_SOURCE_DIR');
src = fullfile(root, 'src');
guide = fullfile(root, 'docs', 'guide');

% The scan itself, on what it must find.
[e, w] = raised_reasons(src, 'ensemble/SpinTable.m');
assert(all(ismember({'badTable', 'duplicateField'}, e)), 'SpinTable: the scan finds %s', strjoin(e, ', '));
[e, w] = raised_reasons(src, 'ensemble/SimEnsemble.cpp');
assert(all(ismember({'badOption', 'tooShort', 'fieldOrder', 'outOfMemory'}, e)), ...
       'SimEnsemble: the scan finds %s', strjoin(e, ', '));
assert(ismember('columnWaveform', w), 'SimEnsemble: the scan finds the warnings %s', strjoin(w, ', '));
[e, w] = raised_reasons(src, 'sequence/ReadPulseq.cpp');
assert(all(ismember({'badBlocks', 'shapeLength'}, e)) && ismember('offGridSamples', w), ...
       'ReadPulseq: the scan finds %s; warnings %s', strjoin(e, ', '), strjoin(w, ', '));
[e, w] = raised_reasons(src, 'pulses/HardPulse.m');
assert(all(ismember({'nargin', 'notScalar', 'outOfRange'}, e)), 'HardPulse: the scan finds %s', strjoin(e, ', '));

% The shipped functions: "Name  folder/file" in the build's lists.
build = fileread(fullfile(root, 'CMakeLists.txt'));
listed = regexp(build, '"([A-Z]\w*)\s+(\w+/[\w/]+\.(?:cpp|m))"', 'tokens');
assert(numel(listed) >= 20, 'the build lists %d functions', numel(listed));

% The page's tables: a reason stands in the first cell of a row.
page = fileread(fullfile(guide, 'errors-warnings.md'));
cells = regexp(page, '^\|([^|\n]*)\|', 'tokens', 'lineanchors');
tabled = regexp(strjoin(cellfun(@(c) c{1}, cells, 'UniformOutput', false), ' '), '`(\w+)`', 'tokens');
tabled = cellfun(@(t) t{1}, tabled, 'UniformOutput', false);

% Every section of every page, by its heading.
sections = struct();
for p = dir(fullfile(guide, '*.md'))'
  text = fileread(fullfile(guide, p.name));
  for s = regexp(text, '^## (\w+)\s*\n(.*?)(?=^## |\Z)', 'tokens', 'lineanchors')
    sections.(s{1}{1}) = s{1}{2};
  end
end

% Raised by any function, and said so once on the page.
anyFunction = {'outOfMemory', 'internal', 'interrupted'};
problems = {};
for f = 1:numel(listed)
  name = listed{f}{1};
  [errors, warnings] = raised_reasons(src, listed{f}{2});
  for reason = setdiff([errors, warnings], tabled)
    problems{end+1} = sprintf('%s:%s is not in a table of %s', name, reason{1}, 'errors-warnings.md');
  end
  % Its own reasons in its section; "Errors: as `TraceSpin`" takes in that
  % function's list. A function without a section of its own (the pulse
  % builders, under "Building pulses") names them in its help.
  [errors, warnings] = raised_reasons(src, listed{f}{2}, 'own');
  if isfield(sections, name)
    text = sections.(name);
    where = 'its section of the user guide';
    for as = regexp(text, 'as `(\w+)`', 'tokens')
      if isfield(sections, as{1}{1})
        text = [text sections.(as{1}{1})];
      end
    end
  else
    [folder, stem] = fileparts(listed{f}{2});
    text = strjoin(help_lines(fullfile(src, folder, [stem '.m'])), ' ');
    where = 'its help (it has no section "## Name" in the user guide)';
  end
  for reason = setdiff([errors, warnings], anyFunction)
    if isempty(regexp(text, ['[`: ]' reason{1} '\>'], 'once'))
      problems{end+1} = sprintf('%s raises %s, which %s does not name', name, reason{1}, where);
    end
  end
end
if ~isempty(problems)
  error('test:errorReasons', '%d reasons not named:\n  %s', numel(problems), strjoin(problems, sprintf('\n  ')));
end
