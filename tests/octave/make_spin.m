function s = make_spin(varargin)
  % A spin record in the positional field order, defaults overridden by
  % name/value pairs.
  s = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', Inf, 'T2', Inf, ...
             'M0', 1, 'B1', 1, 'B0', 0, 'RS', 1);
  for k = 1:2:numel(varargin)
    s.(varargin{k}) = varargin{k+1};
  end
end
