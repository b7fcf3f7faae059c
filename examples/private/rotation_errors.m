function e = rotation_errors(R, T)
  % The turn still missing, in degrees, for every rotation R(:, :, k) of a
  % stack against the target rotation T: the angle of T*R'.
  n = size(R, 3) * size(R, 4);
  e = zeros(size(R, 3), size(R, 4));
  for k = 1:n
    e(k) = acosd(max(-1, min(1, (trace(T * R(:, :, k)') - 1) / 2)));
  end
end
