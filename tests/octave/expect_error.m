function expect_error(id, f, varargin)
  % Calls f(varargin{:}) and checks that it raises the error identifier id.
  try
    f(varargin{:});
  catch err
    if ~strcmp(err.identifier, id)
      error('test:wrongError', 'expected %s, got %s: %s', id, err.identifier, err.message);
    end
    return;
  end
  error('test:noError', 'expected %s, but the call succeeded', id);
end
