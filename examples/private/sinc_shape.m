function [shape, area] = sinc_shape(T, n)
  % A Hann-windowed sinc of time-bandwidth 4 on n samples over T s, peak 1,
  % and the area of its signed samples (s), for the amplitude of a flip.
  t = ((0:n-1) + 0.5) / n - 0.5;
  x = 4 * t;
  shape = (0.5 + 0.5 * cos(2 * pi * t)) .* (sin(pi * x) + (x == 0)) ./ (pi * x + (x == 0));
  area = sum(shape) * T / n;
end
