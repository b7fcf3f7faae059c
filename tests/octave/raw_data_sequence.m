function [file, LIN] = raw_data_sequence(folder, name, n, kind)
  % A gradient-echo file of n readouts of n samples (10 us apart) over the
  % test FOV of 256 mm: a 90 degree hard pulse of 0.2 ms, prephasers, a
  % readout whose sample n/2 + 1 lies at k = 0, and 20 s to the next line
  % (the magnetisation of every tissue back at rest: on the sequence's
  % events a wait is one step). kind 'cartesian': line k (from 0) at
  % ky = (k - n/2)/FOV, LIN the label of each sample; 'radial': spoke k at
  % the angle pi*k/n through k = 0.
  fov = 0.256;
  dk = 1 / fov;
  Gro = dk / 10e-6;
  pre = 400e-6;                                   % area time of a 100/300/100 trapezoid
  area = (n / 2 + 0.5) * 10e-6 + 50e-6;           % readout area up to sample n/2 + 1
  flat = n * 10;
  if strcmp(kind, 'cartesian')
    gx = Gro * ones(1, n);
    gy = zeros(1, n);
    py = ((0:n-1) - n / 2) * dk / pre;
  else
    w = pi * (0:n-1) / n;
    gx = Gro * cos(w);
    gy = Gro * sin(w);
    py = -gy * area / pre;
  end
  px = -gx * area / pre;
  % Traps: readout x and y of spoke k (ids 1 + k, 1 + n + k), prephasers
  % (1 + 2n + k, 1 + 3n + k).
  traps = {};
  for k = 1:n
    traps{end+1} = sprintf('%d %.12g 100 %d 100 0', k, gx(k), flat);
    traps{end+1} = sprintf('%d %.12g 100 %d 100 0', n + k, gy(k), flat);
    traps{end+1} = sprintf('%d %.12g 100 300 100 0', 2 * n + k, px(k));
    traps{end+1} = sprintf('%d %.12g 100 300 100 0', 3 * n + k, py(k));
  end
  blocks = {};
  b = 0;
  readout = 20 + flat / 10;
  for k = 1:n
    blocks{end+1} = sprintf('%d 20 1 0 0 0 0 0', b + 1);
    blocks{end+1} = sprintf('%d 50 0 %d %d 0 0 0', b + 2, 2 * n + k, 3 * n + k);
    if strcmp(kind, 'cartesian')
      blocks{end+1} = sprintf('%d %d 0 %d 0 0 1 0', b + 3, readout, k);
    else
      blocks{end+1} = sprintf('%d %d 0 %d %d 0 1 0', b + 3, readout, k, n + k);
    end
    blocks{end+1} = sprintf('%d 2000000 0 0 0 0 0 0', b + 4);
    b = b + 4;
  end
  file = write_sequence_file(folder, name, [{'[BLOCKS]'}, blocks, {'', '[RF]', '1 1250 1 0 0 0 0 0', '', ...
    '[TRAP]'}, traps, {'', '[ADC]', sprintf('1 %d 10000 100 0 0', n), '', '[SHAPES]', 'shape_id 1', ...
    'num_samples 200', '1', '0', '0', '197', ''}]);
  LIN = reshape(repmat(0:n-1, n, 1), 1, []);
end
