function spins = table_to_spins(T, C)
  % The spin struct array that holds what spin table T holds (C B1 rows),
  % every field the table has: a spin's value of a field is complex where
  % its imaginary parts are not all zero.
  if nargin < 2, C = 1; end
  fields = SpinTable(T, 'Channels', C);
  names = fieldnames(fields)';
  n = size(T, 2);
  spins = repmat(make_spin(), 1, n);
  for j = 1:n
    for k = 1:numel(names)
      spins(j).(names{k}) = part(fields.(names{k})(j, :));
    end
  end
end

function v = part(c)
  if any(imag(c) ~= 0)
    v = complex(real(c), imag(c));
  else
    v = real(c);
  end
end
