function [options, where] = pulse_options(fn, args, first, options)
  % The name-value options args (arguments first, first + 1, ... of pulse
  % builder fn) over the defaults in the struct options, whose field names
  % are the options' names, matched regardless of case; where.(name) is the
  % argument number of the value given (0 for a default), for messages.
  names = fieldnames(options);
  where = struct();
  for k = 1:numel(names)
    where.(names{k}) = 0;
  end
  if mod(numel(args), 2) ~= 0
    error([fn ':badOption'], '%s: options come in name-value pairs, argument %d has no value', ...
          fn, first + numel(args) - 1);
  end
  for k = 1:2:numel(args)
    name = args{k};
    at = first + k - 1;
    if ~ischar(name) || size(name, 1) ~= 1
      error([fn ':badOption'], '%s: argument %d is a %s where an option name is needed (%s)', ...
            fn, at, class(name), strjoin(names', ', '));
    end
    match = find(strcmpi(name, names));
    if isempty(match)
      error([fn ':badOption'], '%s: argument %d (''%s'') is not an option; the options are %s', ...
            fn, at, name, strjoin(names', ', '));
    end
    options.(names{match}) = args{k + 1};
    where.(names{match}) = at + 1;
  end
end
