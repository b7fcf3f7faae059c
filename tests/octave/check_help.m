function check_help(name, lines)
  % Checks the help text of function `name` (lines from help_lines): its first
  % line says what it does, without its name (which Octave's lookfor prints
  % in front of that line, and MATLAB's too), it gives the call form "results = name(arguments)", and it
  % describes every argument of that form under "Input" and every result
  % under "Output", each as an entry that starts with the name.
  where = sprintf('help of %s', name);
  if isempty(lines) || isempty(regexp(lines{1}, '^ [A-Z]', 'once')) || ...
     strncmp(lines{1}, [' ' name], numel(name) + 1)
    error('test:help', '%s: the first line must be "%% <what it does>", without the name', where);
  end

  form = ['^\s+((?:(?:\[[^\]]*\]|[A-Za-z]\w*)\s*=\s*)?)' name '\(([^)]*)\)\s*$'];
  arguments = {};
  results = {};
  for k = 2:numel(lines)
    t = regexp(lines{k}, form, 'tokens', 'once');
    if ~isempty(t)
      results = [results, names_in(t{1})];
      arguments = [arguments, names_in(t{2})];
    end
  end
  if isempty(arguments) && isempty(results)
    error('test:help', '%s: no call form "results = %s(arguments)" on a line of its own', where, name);
  end

  expect_entries(where, 'argument', unique(arguments), section_entries(lines, 'Input'), 'Input');
  expect_entries(where, 'result', unique(results), section_entries(lines, 'Output'), 'Output');
end

function names = names_in(list)
  names = regexp(list, '[A-Za-z]\w*', 'match');
end

function expect_entries(where, kind, names, entries, heading)
  for k = 1:numel(names)
    if ~any(strcmp(entries, names{k}))
      error('test:help', '%s: %s ''%s'' of the call form is not described under "%s"', ...
            where, kind, names{k}, heading);
    end
  end
end

function entries = section_entries(lines, heading)
  % The names that start the entries of a section: the lines below the
  % heading, indented deeper than it, until the text returns to its indent.
  % An entry is a line at the section's shallowest indent that begins with
  % one or more comma-separated names followed by two spaces or its end.
  entries = {};
  start = find(~cellfun(@isempty, regexp(lines, ['^\s*' heading '\s*$'], 'once')), 1);
  if isempty(start)
    return;
  end
  top = indent_of(lines{start});
  body = {};
  for k = start+1:numel(lines)
    if isempty(strtrim(lines{k}))
      continue;
    end
    if indent_of(lines{k}) <= top
      break;
    end
    body{end+1} = lines{k};
  end
  if isempty(body)
    return;
  end
  depth = min(cellfun(@indent_of, body));
  for k = 1:numel(body)
    if indent_of(body{k}) == depth
      t = regexp(body{k}, '^\s*([A-Za-z]\w*(?:\s*,\s*[A-Za-z]\w*)*)(?:\s\s|\s*$)', 'tokens', 'once');
      if ~isempty(t)
        entries = [entries, names_in(t{1})];
      end
    end
  end
end

function n = indent_of(line)
  n = numel(line) - numel(regexprep(line, '^\s+', ''));
end
