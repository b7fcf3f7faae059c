function map = phase_colours(n)
  % A cyclic colour map of n colours for a phase: a circle of hues at one
  % lightness in CIELAB (L* 68, chroma 38), so that -180 and +180 degrees
  % meet in one colour and no phase looks brighter than another.
  h = 2 * pi * (0:n-1)' / n;
  L = 68;
  a = 38 * cos(h);
  b = 38 * sin(h);
  % CIELAB to XYZ (white D65), then to linear and gamma-coded sRGB.
  fy = (L + 16) / 116;
  f = [fy + a / 500, fy * ones(n, 1), fy - b / 200];
  t = f .^ 3;
  low = f <= 6 / 29;
  t(low) = 3 * (6 / 29) ^ 2 * (f(low) - 4 / 29);
  XYZ = t .* [0.95047 1 1.08883];
  M = [3.2406 -1.5372 -0.4986; -0.9689 1.8758 0.0415; 0.0557 -0.2040 1.0570];
  rgb = min(1, max(0, XYZ * M'));
  map = 1.055 * rgb .^ (1 / 2.4) - 0.055;
  small = rgb <= 0.0031308;
  map(small) = 12.92 * rgb(small);
end
