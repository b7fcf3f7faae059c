function err = caught_error(id, f, varargin)
  % Calls f(varargin{:}), checks that it raises the error identifier id and
  % returns the error, so that a test can read its message.
  err = [];
  try
    f(varargin{:});
  catch err
  end
  if isempty(err)
    error('test:noError', 'expected %s, but the call succeeded', id);
  end
  if ~strcmp(err.identifier, id)
    error('test:wrongError', 'expected %s, got %s: %s', id, err.identifier, err.message);
  end
end
