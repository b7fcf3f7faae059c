function lines = help_lines(file)
  % The leading comment block of an .m file, one cell per line, each without
  % its '%': the text that "help" prints.
  text = strsplit(fileread(file), "\n");
  lines = {};
  for k = 1:numel(text)
    line = regexprep(text{k}, '\r$', '');
    if isempty(line) || line(1) ~= '%'
      break;
    end
    lines{end+1} = line(2:end);
  end
end
