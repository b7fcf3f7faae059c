function value = pulse_argument(fn, k, name, value, range)
  % Argument k of pulse builder fn, called name in its help: a real, finite
  % double scalar in the given range, else an error fn:reason whose message
  % names the argument and the value, as the toolbox's functions do.
  %   range  'any', 'positive' (more than 0), 'nonnegative' (0 or more) or
  %          'count' (a whole number of 1 or more)
  where = sprintf('%s: argument %d (%s)', fn, k, name);
  if ~isa(value, 'double') || ~isreal(value) || issparse(value) || numel(value) ~= 1
    error([fn ':notScalar'], '%s is %s, a real double scalar is needed', where, ...
          describe(value));
  end
  if ~isfinite(value)
    error([fn ':notFinite'], '%s is %s, a finite value is needed', where, num2str(value));
  end
  switch range
    case 'positive'
      ok = value > 0;
      needed = 'a value of more than 0';
    case 'nonnegative'
      ok = value >= 0;
      needed = 'a value of 0 or more';
    case 'count'
      ok = value >= 1 && value == round(value);
      needed = 'a whole number of 1 or more';
    otherwise
      ok = true;
      needed = '';
  end
  if ~ok
    error([fn ':outOfRange'], '%s is %s, %s is needed', where, num2str(value), needed);
  end
  value = value + 0;  % -0 as +0
end

function text = describe(value)
  % "a 1x3 double", "a complex double", "a char", "an empty double".
  dims = sprintf('%dx', size(value));
  kind = class(value);
  if isnumeric(value) && ~isreal(value)
    kind = ['complex ' kind];
  end
  if issparse(value)
    kind = ['sparse ' kind];
  end
  text = sprintf('a %s %s', dims(1:end-1), kind);
end
