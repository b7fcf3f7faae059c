% Every extension has its help: a help file beside it that names the
% function, gives its call form and describes each argument and result of
% that form; "help Name" prints that text through the host; Contents.m, the
% index that "help <folder>" prints, lists the function, and lists nothing
% that is not built. The same holds for the functions written in the host's
% language (the .m files beside the extensions that are no extension's help).

mexdir = getenv('TOOLBOX_MEX_DIR');
% The MEX form (.mex) or the native form (.oct), whichever the folder holds.
extensions = [dir(fullfile(mexdir, '*.mex')); dir(fullfile(mexdir, '*.oct'))];
assert(~isempty(extensions), 'no extensions in %s', mexdir);
functions = {};
for file = dir(fullfile(mexdir, '*.m'))'
  [~, name] = fileparts(file.name);
  if ~strcmp(name, 'Contents') && ~exist(fullfile(mexdir, [name '.mex']), 'file')
    functions{end+1} = name;
  end
end
assert(numel(functions) >= 5, 'the pulse builders are not beside the extensions');
names = [cellfun(@(f) f(1:end-4), {extensions.name}, 'UniformOutput', false), functions];

index = help_lines(fullfile(mexdir, 'Contents.m'));
indexed = regexp(strjoin(index, "\n"), '^\s+(\w+)\s+- \S', 'tokens', 'lineanchors');
indexed = cellfun(@(t) t{1}, indexed, 'UniformOutput', false);

for k = 1:numel(names)
  name = names{k};
  file = fullfile(mexdir, [name '.m']);
  if ~exist(file, 'file')
    error('test:help', '%s.mex has no help file %s.m beside it', name, name);
  end
  lines = help_lines(file);
  check_help(name, lines);

  text = get_help_text(name);
  if ~strncmp(strtrim(text), strtrim(lines{1}), numel(strtrim(lines{1})))
    error('test:help', '"help %s" does not print the help file', name);
  end
  if ~any(strcmp(indexed, name))
    error('test:help', '%s is not listed in Contents.m', name);
  end
end

for k = 1:numel(indexed)
  if ~any(strcmp(names, indexed{k}))
    error('test:help', 'Contents.m lists %s, which is not built', indexed{k});
  end
end

text = evalc('help(mexdir)');
assert(~isempty(strfind(text, 'Bloch simulation toolbox')));

% lookfor finds the simulators by the physics they do, in either spelling.
searches = {
  'Bloch',          {'Contents', 'SimEnsemble', 'SimEnsembleComplex', 'SimEnsembleMultiTx', ...
                     'SimEnsembleIdeal', 'RecordEnsemble', 'RecordEnsembleUniform'}
  'magnetisation',  {'SimEnsemble', 'SimEnsembleComplex', 'RecordPrecession', 'TraceSpin', ...
                     'TraceSpinDecay', 'TraceSpinField', 'TraceSpinReverse'}
  'magnetization',  {'SimEnsemble'}
  'RF pulse',       {'SimEnsemble', 'OptimizeRf', 'RfCostGradient', 'TraceSpin'}
  'signal',         {'RecordEnsemble', 'RecordEnsembleUniform', 'RecordPrecession'}
};
for k = 1:rows(searches)
  found = lookfor(searches{k, 1});
  missed = setdiff(searches{k, 2}, found);
  if ~isempty(missed)
    error('test:help', 'lookfor %s does not find %s', searches{k, 1}, strjoin(missed, ', '));
  end
end

% lookfor prints each name once, then what the function does.
printed = evalc('lookfor Bloch');
for k = 1:numel(names)
  if ~isempty(regexp(printed, ['(^|\n)' names{k} '\s+' names{k} '\s'], 'once'))
    error('test:help', 'lookfor prints the name %s twice', names{k});
  end
end

% The checker itself: each fault of a help file is caught.
good = {' Does foo.', '', '   [a, b] = Foo(x, y)', '', '   Input', ...
        '     x  the first', '     y  the second', '   Output', '     a, b  rows'};
check_help('Foo', good);
faults = {
  'first line', [{'Foo  Does foo.'}, good(2:end)]
  'first line unindented', [{'Does foo.'}, good(2:end)]
  'no call form', good([1:2, 4:end])
  'argument not described', good([1:5, 7:end])
  'result not described', [good(1:end-1), {'     a  a row'}]
  'name only in prose', [good(1:5), {'     x  the first, unlike y'}, good(8:end)]
};
for k = 1:rows(faults)
  try
    check_help('Foo', faults{k, 2});
  catch err
    assert(strcmp(err.identifier, 'test:help'), faults{k, 1});
    continue;
  end
  error('test:noError', 'help checker missed: %s', faults{k, 1});
end
