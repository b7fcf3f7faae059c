function spins = table_to_spins(T, C)
  % The spin struct array that holds what spin table T holds (C B1 rows): a
  % spin's M or B1 is complex where its imaginary parts are not all zero.
  if nargin < 2, C = 1; end
  n = size(T, 2);
  spins = repmat(make_spin(), 1, n);
  for j = 1:n
    c = T(:, j);
    spins(j).r = real(c(1:3)).';
    spins(j).M = part(c(4:6)).';
    spins(j).cs = real(c(7));
    spins(j).T1 = real(c(8));
    spins(j).T2 = real(c(9));
    spins(j).M0 = real(c(10));
    spins(j).B1 = part(c(11:10+C)).';
    spins(j).B0 = real(c(11+C));
    spins(j).RS = real(c(12+C));
  end
end

function v = part(c)
  if any(imag(c) ~= 0)
    v = complex(real(c), imag(c));
  else
    v = real(c);
  end
end
