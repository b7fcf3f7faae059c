function shape = phantom_shapes(name)
  % The geometry of a named phantom in coordinates scaled to the field of
  % view (-1 to 1 across it): one row per shape, [label x0 y0 z0 a b c phi],
  % semi-axes a, b, c, turned by phi degrees about z, the later shape
  % holding where shapes overlap; kind 'ellipsoid' or 'tube' (an ellipse in
  % x, y, |z - z0| <= c). dims: the axes the phantom needs ([] for 2 or 3).
  if ~ischar(name) || size(name, 1) ~= 1
    error('Phantom:unknownPhantom', ['Phantom: argument 1 (name) must be a char row: ' ...
          '''shepp-logan'', ''shepp-logan-3d'', ''relaxometry'' or ''disc''']);
  end
  % The ten ellipses of the Shepp-Logan head (x0 y0 a b phi), and the 3-D
  % form's centres and semi-axes along z.
  head = [ 0      0      0.69   0.92    0
           0     -0.0184 0.6624 0.874   0
           0.22   0      0.11   0.31  -18
          -0.22   0      0.16   0.41   18
           0      0.35   0.21   0.25    0
           0      0.1    0.046  0.046   0
           0     -0.1    0.046  0.046   0
          -0.08  -0.605  0.046  0.023   0
           0     -0.606  0.023  0.023   0
           0.06  -0.605  0.023  0.046   0];
  z0 = [0 0 0 0 -0.15 0.25 0.25 0 0 0]';
  c = [0.81 0.78 0.22 0.28 0.41 0.05 0.05 0.05 0.02 0.02]';
  % Labels of the heads: 1 fat, 2 white matter, 3 CSF, 4 grey matter, 5 blood.
  headLabels = [1 2 3 3 4 4 4 5 5 5]';
  heads = tissue_library({'fat', 'white matter', 'CSF', 'grey matter', 'blood'});
  switch name
    case 'shepp-logan'
      shape = struct('dims', 2, 'fov', 0.25, 'kind', 'ellipsoid', 'tissues', heads, ...
                     'rows', [headLabels head(:, 1:2) 0 * z0 head(:, 3:4) 1 + 0 * c head(:, 5)]);
    case 'shepp-logan-3d'
      shape = struct('dims', 3, 'fov', 0.25, 'kind', 'ellipsoid', 'tissues', heads, ...
                     'rows', [headLabels head(:, 1:2) z0 head(:, 3:4) c head(:, 5)]);
    case 'relaxometry'
      % Twelve tubes on a ring, the first at the top, counted anticlockwise.
      w = pi / 2 + 2 * pi * (0:11)' / 12;
      t1 = logspace(log10(0.02), log10(2), 12)';
      t2 = logspace(log10(0.005), log10(0.6), 12)';
      names = cellfun(@(k) sprintf('tube %d', k), num2cell(1:12), 'UniformOutput', false);
      tubes = struct('names', {names}, 'values', [t1 t1 t2 t2 ones(12, 1)]);
      one = ones(12, 1);
      shape = struct('dims', [], 'fov', 0.2, 'kind', 'tube', 'tissues', tubes, ...
                     'rows', [(1:12)' 0.6 * cos(w) 0.6 * sin(w) 0 * one 0.13 * one 0.13 * one 0.8 * one 0 * one]);
    case 'disc'
      shape = struct('dims', [], 'fov', 0.2, 'kind', 'ellipsoid', ...
                     'tissues', tissue_library({'white matter'}), 'rows', [1 0 0 0 0.8 0.8 0.8 0]);
    otherwise
      error('Phantom:unknownPhantom', ['Phantom: argument 1 (name), ''%s'', is not a phantom: ' ...
            '''shepp-logan'', ''shepp-logan-3d'', ''relaxometry'' or ''disc'''], name);
  end
end

function tissues = tissue_library(names)
  % T1 at 1.5 T and 3 T, T2 at 1.5 T and 3 T (s), proton density; the
  % sources are in Phantom's help.
  known = {'white matter', [0.884 1.084 0.072 0.069 0.69]
           'grey matter',  [1.124 1.820 0.095 0.099 0.80]
           'blood',        [1.441 1.932 0.290 0.275 0.85]
           'fat',          [0.343 0.382 0.058 0.068 0.90]
           'CSF',          [4.0   4.0   2.0   2.0   1.00]};
  values = zeros(numel(names), 5);
  for k = 1:numel(names)
    values(k, :) = known{strcmp(known(:, 1), names{k}), 2};
  end
  tissues = struct('names', {names}, 'values', values);
end
