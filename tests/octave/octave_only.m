function found = octave_only(lines)
  % The constructs in the lines of an .m file that Octave runs and MATLAB
  % does not: a cell of 'line N: what' texts, empty when the lines are
  % common language. Code inside %! test and demo blocks counts as code.
  found = {};
  script = is_script(lines);
  inFunction = false;
  assigned = assigned_names(lines);
  for n = 1:numel(lines)
    [code, isCode] = code_of(lines{n});
    if ~isCode
      continue;
    end
    for what = constructs_in(code)
      found{end+1} = sprintf('line %d: %s', n, what{1});
    end
    if ~marked_octave_only(lines{n})
      for name = octave_functions_in(code, assigned)
        found{end+1} = sprintf('line %d: Octave-only function %s', n, name{1});
      end
    end
    if script && ~strncmp(lines{n}, '%!', 2)
      [inFunction, misplaced] = script_layout(code, inFunction);
      if misplaced
        found{end+1} = sprintf('line %d: script code after a function (MATLAB wants functions at the end)', n);
      end
    end
  end
end

function what = constructs_in(code)
  % Each entry: a pattern on the code with its strings blanked, and its name.
  patterns = {
    '(^|[^\w.])(printf|puts|fputs|fdisp|nthargout|print_usage)\s*\(', 'Octave-only function';
    '(^|[^\w.])printf\s+[''"]',                                      'Octave-only function';
    '#',                                                             '# comment';
    '!',                                                             '! or != (use ~ and ~=)';
    '\+\+|--\s*($|;)|[-+*/^]=',                                       'increment or compound assignment';
    '\*\*',                                                          '** power (use ^)';
    '\<(endif|endfor|endwhile|endfunction|endswitch|end_try_catch|endparfor)\>', 'end keyword';
    '\<(unwind_protect|unwind_protect_cleanup|end_unwind_protect|until)\>',      'Octave-only block';
    '^\s*function\s.*\(\s*\w+\s*=',                                   'default argument value'};
  blanked = blank_strings(code);
  what = {};
  for k = 1:size(patterns, 1)
    if ~isempty(regexp(blanked, patterns{k, 1}, 'once'))
      what{end+1} = patterns{k, 2};
    end
  end
  if shared_plot_property(code, blanked)
    what{end+1} = 'plot of several line groups with properties after them (Octave sets them on the last group only)';
  end
  % Double-quoted strings: MATLAB makes string objects of them and reads no
  % escapes in them.
  if ~isempty(regexp(code, '"[^"]*\\[^"]*"', 'once'))
    what{end+1} = 'double-quoted string with an escape';
  end
end

function names = octave_functions_in(code, assigned)
  % The Octave-only functions, variables and colour maps that the code
  % names, called or in command form ('colormap viridis'), leaving out
  % fields (s.rows), the insides of strings, and names the file itself
  % assigns or takes as arguments (a variable called rows). MATLAB has
  % numfields, isrow, iscolumn and turbo (R2020b), so they are not here.
  known = {
    % colour maps
    'viridis', 'cubehelix', 'ocean', 'rainbow', ...
    % arrays, strings and numbers
    'columns', 'rows', 'postpad', 'prepad', 'sumsq', 'meansq', 'vec', 'lookup', ...
    'merge', 'ifelse', 'index', 'rindex', 'substr', 'ostrsplit', 'tolower', 'toupper', ...
    'toascii', 'do_string_escapes', 'undo_string_escapes', 'sizeof', ...
    % output, files and the session
    'fflush', 'stdout', 'stderr', 'unlink', 'argv', 'program_name', 'yes_or_no', 'kbhit', ...
    'confirm_recursive_rmdir', 'make_absolute_filename', 'is_absolute_filename', ...
    'canonicalize_file_name', 'file_in_loadpath', 'get_help_text', 'isargout', ...
    'OCTAVE_VERSION', 'OCTAVE_HOME', 'mkoctfile', 'graphics_toolkit', ...
    'available_graphics_toolkits', 'pkg', 'nproc', ...
    % Octave's parallel package
    'parcellfun', 'pararrayfun', 'pconnect', 'pserver', 'netcellfun', 'reval', 'sclose'};
  words = regexp(blank_strings(code), '(?<![\w.])[A-Za-z_]\w*', 'match');
  names = unique(words(ismember(words, known) & ~ismember(words, assigned)));
  % A name that begins with an underscore is Octave's own (__octave_config_info__).
  names = [names, unique(words(strncmp(words, '_', 1)))];
end

function yes = marked_octave_only(line)
  % A line that runs only in Octave (behind a test of OCTAVE_VERSION) says
  % so in its comment, "% Octave only", and may then call what only Octave has.
  blanked = blank_strings(line);
  cut = find(blanked == '%', 1);
  yes = ~isempty(cut) && ~isempty(strfind(line(cut:end), 'Octave only'));
end

function names = assigned_names(lines)
  % The names a file assigns (x = ..., x(k) = ..., [a, b] = ..., for x =
  % ...), declares global or persistent, or takes as arguments and results
  % of its functions and as arguments of anonymous ones (@(index) ...).
  names = {};
  for n = 1:numel(lines)
    [code, isCode] = code_of(lines{n});
    if ~isCode
      continue;
    end
    code = blank_strings(code);
    signature = regexp(code, '^\s*function\s+(.*)$', 'tokens', 'once');
    if ~isempty(signature)
      names = [names, regexp(signature{1}, '[A-Za-z]\w*', 'match')];
      continue;
    end
    names = [names, regexp(code, '(?<![\w.])[A-Za-z]\w*(?=\s*(\([^)]*\))?\s*=(?!=))', 'match')];
    for list = [regexp(code, '\[([^\]]*)\]\s*=(?!=)', 'tokens'), regexp(code, '@\(([^)]*)\)', 'tokens')]
      names = [names, regexp(list{1}{1}, '[A-Za-z]\w*', 'match')];
    end
    declared = regexp(code, '^\s*(global|persistent)\s+(.*)$', 'tokens', 'once');
    if ~isempty(declared)
      names = [names, regexp(declared{2}, '[A-Za-z]\w*', 'match')];
    end
  end
end

function [code, isCode] = code_of(line)
  % The code of a line: itself, or the body of a %! test or demo line, with
  % a trailing % comment removed. Plain comment lines and blank lines are
  % not code.
  if strncmp(line, '%!', 2)
    line = line(3:end);
    line = regexprep(line, '^(test|demo|shared|assert|error|warning|fail|function|endfunction|xtest)\>', '');
  elseif ~isempty(regexp(line, '^\s*%', 'once'))
    code = '';
    isCode = false;
    return;
  end
  blanked = blank_strings(line);
  cut = find(blanked == '%', 1);
  if ~isempty(cut)
    line = line(1:cut - 1);
  end
  code = line;
  isCode = ~isempty(strtrim(code));
end

function yes = shared_plot_property(code, blanked)
  % plot(x1, y1, 'b-', x2, y2, 'r-', 'LineWidth', 2): MATLAB gives every line
  % the property, Octave 7 only the lines of the last group (the others keep
  % the default width). Two line styles and a property name among the
  % call's arguments make such a call.
  yes = false;
  at = regexp(blanked, '(^|[^\w.])plot\s*\(', 'end', 'once');
  if isempty(at)
    return;
  end
  depth = 0;
  cuts = at;
  for k = at + 1:numel(blanked)
    c = blanked(k);
    if any(c == '([{')
      depth = depth + 1;
    elseif any(c == ')]}')
      if depth == 0
        cuts(end+1) = k;
        break;
      end
      depth = depth - 1;
    elseif c == ',' && depth == 0
      cuts(end+1) = k;
    end
  end
  args = arrayfun(@(k) strtrim(code(cuts(k) + 1:cuts(k + 1) - 1)), 1:numel(cuts) - 1, ...
                  'UniformOutput', false);
  styles = ~cellfun(@isempty, regexp(args, '^''[-:.ox+*sd^v<>ph]*[rgbcmykw]?[-:.ox+*sd^v<>ph]*''$', 'once'));
  names = ~cellfun(@isempty, regexp(args, '^''[A-Za-z]{3,}''$', 'once'));
  yes = sum(styles) >= 2 && any(names);
end

function out = blank_strings(code)
  % Replaces the inside of quoted strings with blanks, so that what a string
  % says is not taken for code. A quote after a name, a closing bracket, a
  % dot or another quote is a transpose, not a string.
  out = code;
  k = 1;
  while k <= numel(code)
    c = code(k);
    if c == '"' || (c == '''' && ~is_transpose(code, k))
      close = k + 1;
      while close <= numel(code)
        if code(close) == c && close < numel(code) && code(close + 1) == c
          close = close + 2;
        elseif code(close) == c
          break;
        else
          close = close + 1;
        end
      end
      out(k + 1:min(close, numel(code) + 1) - 1) = ' ';
      k = close + 1;
    else
      k = k + 1;
    end
  end
end

function yes = is_transpose(code, k)
  before = strtrim(code(1:k - 1));
  yes = ~isempty(before) && ~isempty(regexp(before(end), '[\w)\]}.'']', 'once'));
end

function yes = is_script(lines)
  % A file is a script when its first line of code does not open a function.
  yes = false;
  for n = 1:numel(lines)
    if strncmp(lines{n}, '%!', 2)
      continue;
    end
    [code, isCode] = code_of(lines{n});
    if isCode
      yes = isempty(regexp(code, '^\s*function\>', 'once'));
      return;
    end
  end
end

function [inFunction, misplaced] = script_layout(code, inFunction)
  % After a script's first function only functions may follow. The toolbox
  % writes local functions with an unindented 'function' and 'end' and an
  % indented body, which is what this follows.
  misplaced = false;
  if ~isempty(regexp(code, '^function\>', 'once'))
    inFunction = true;
  elseif inFunction && ~isempty(regexp(code, '^end\s*;?\s*$', 'once'))
    return;
  elseif inFunction && ~isempty(regexp(code, '^\S', 'once'))
    misplaced = true;
  end
end
