function call_with_results(n, f, varargin)
  % Calls f(varargin{:}) asking for n results.
  out = cell(1, n);
  [out{:}] = f(varargin{:});
end
