function value = option_choice(fn, name, at, value, choices)
  % The text value of option name (argument at of builder fn), one of the
  % cell array choices in any case, as that choice is spelled there.
  if ischar(value) && size(value, 1) == 1
    k = find(strcmpi(value, choices), 1);
    if ~isempty(k)
      value = choices{k};
      return;
    end
    given = sprintf('''%s''', value);
  else
    given = sprintf('a %s', class(value));
  end
  error([fn ':badOption'], '%s: argument %d (option ''%s'') is %s; one of %s is needed', fn, at, ...
        name, given, strjoin(strcat('''', choices, ''''), ', '));
end
