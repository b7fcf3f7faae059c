function forms = value_forms(f, varargin)
  % What isequal does not compare of the result of f(varargin{:}), with
  % what f prints kept out: the class, complexity and quoting of the value
  % and of every field and cell within it, as a char row.
  evalc('value = f(varargin{:});');
  forms = form_of(value);
end

function text = form_of(v)
  if isstruct(v)
    parts = cellfun(@form_of, struct2cell(v(:)), 'UniformOutput', false);
    text = ['struct{' strjoin(parts(:)', ',') '}'];
  elseif iscell(v)
    parts = cellfun(@form_of, v(:)', 'UniformOutput', false);
    text = ['cell{' strjoin(parts, ',') '}'];
  else
    text = sprintf('%s/complex%d/dq%d', class(v), iscomplex(v), is_dq_string(v));
  end
end
