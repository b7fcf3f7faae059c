function R = spinor_rotation(t)
  % The 3 x 3 rotation of the magnetisation that the spinor t = [a b] (the
  % unitary [a -conj(b); b conj(a)]) stands for: column k is where it takes
  % the k-th axis, R(k, l) = trace(s_k*U*s_l*U')/2 with the Pauli matrices.
  U = [t(1) -conj(t(2)); t(2) conj(t(1))];
  s = {[0 1; 1 0], [0 -1i; 1i 0], [1 0; 0 -1]};
  R = zeros(3);
  for k = 1:3
    for l = 1:3
      R(k, l) = real(trace(s{k} * U * s{l} * U')) / 2;
    end
  end
end
