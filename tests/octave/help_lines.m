function lines = help_lines(file)
  % The leading comment block of an .m file, one cell per line, each without
  % its '%': the text that "help" prints. A function file's help stands
  % below its function line, where MATLAB looks for it.
  text = strsplit(fileread(file), "\n");
  lines = {};
  first = 1;
  if ~isempty(text) && strncmp(text{1}, 'function', 8)
    first = 2;
  end
  for k = first:numel(text)
    line = regexprep(text{k}, '\r$', '');
    if isempty(line) || line(1) ~= '%'
      break;
    end
    lines{end+1} = line(2:end);
  end
end
