function file = raw_data_file(folder, name, n, fov, kind, spokes)
  % A 2-D gradient-echo file of the kind a sequence developer writes for
  % raw data: a 90 degree hard pulse (0.2 ms), prephasers, a readout of n
  % samples 10 us apart whose sample n/2 + 1 lies at k = 0, and a wait to
  % the next excitation long enough for every tissue to return to rest (on
  % the sequence's events a wait is one step, so it costs nothing).
  %   kind 'cartesian': n lines, line k (from 0) at ky = (k - n/2)/fov,
  %        each readout block labelled by LABELSET LIN = k
  %   kind 'radial': `spokes` spokes through k = 0 at the angles pi*k/spokes
  dk = 1 / fov;
  Gro = dk / 10e-6;                          % read gradient, Hz/m: dk per dwell
  pre = 400e-6;                              % area time of a 100/300/100 us trapezoid
  area = (n / 2 + 0.5) * 10e-6 + 50e-6;      % readout area up to sample n/2 + 1
  if strcmp(kind, 'cartesian')
    lines = n;
    gx = Gro * ones(1, lines);
    gy = zeros(1, lines);
    py = ((0:lines-1) - n / 2) * dk / pre;
  else
    lines = spokes;
    w = pi * (0:lines-1) / lines;
    gx = Gro * cos(w);
    gy = Gro * sin(w);
    py = -gy * area / pre;
  end
  px = -gx * area / pre;
  file = fullfile(folder, name);
  fid = fopen(file, 'w');
  fprintf(fid, '# 2D gradient echo, %s, %d readouts of %d samples\n', kind, lines, n);
  fprintf(fid, '[VERSION]\nmajor 1\nminor 4\nrevision 1\n\n');
  fprintf(fid, '[DEFINITIONS]\nAdcRasterTime 1e-07\nBlockDurationRaster 1e-05\n');
  fprintf(fid, 'GradientRasterTime 1e-05\nRadiofrequencyRasterTime 1e-06\n');
  fprintf(fid, 'FOV %g %g 0.005\nName %s\n\n', fov, fov, kind);
  % Blocks (1.4): id duration(10 us) rf gx gy gz adc ext. Traps: readout x
  % and y of line k (ids k and lines + k), prephasers (2 lines + k, 3 lines + k).
  fprintf(fid, '[BLOCKS]\n');
  readout = 20 + n;
  for k = 1:lines
    b = 4 * (k - 1);
    fprintf(fid, '%d 20 1 0 0 0 0 0\n', b + 1);
    fprintf(fid, '%d 50 0 %d %d 0 0 0\n', b + 2, 2 * lines + k, 3 * lines + k);
    if strcmp(kind, 'cartesian')
      fprintf(fid, '%d %d 0 %d 0 0 1 %d\n', b + 3, readout, k, k);
    else
      fprintf(fid, '%d %d 0 %d %d 0 1 0\n', b + 3, readout, k, lines + k);
    end
    fprintf(fid, '%d 2000000 0 0 0 0 0 0\n', b + 4);
  end
  fprintf(fid, '\n[RF]\n1 1250 1 0 0 0 0 0\n\n[TRAP]\n');
  fprintf(fid, '%d %.12g 100 %d 100 0\n', [1:lines; gx; n * 10 * ones(1, lines)]);
  fprintf(fid, '%d %.12g 100 %d 100 0\n', [lines + (1:lines); gy; n * 10 * ones(1, lines)]);
  fprintf(fid, '%d %.12g 100 300 100 0\n', [2 * lines + (1:lines); px]);
  fprintf(fid, '%d %.12g 100 300 100 0\n', [3 * lines + (1:lines); py]);
  fprintf(fid, '\n[ADC]\n1 %d 10000 100 0 0\n\n', n);
  if strcmp(kind, 'cartesian')
    % The extension lists (id type ref next), then the LABELSET table.
    fprintf(fid, '[EXTENSIONS]\n');
    fprintf(fid, '%d 1 %d 0\n', [1:lines; 1:lines]);
    fprintf(fid, '\nextension LABELSET 1\n');
    fprintf(fid, '%d %d LIN\n', [1:lines; 0:lines-1]);
    fprintf(fid, '\n');
  end
  fprintf(fid, '[SHAPES]\nshape_id 1\nnum_samples 200\n1\n0\n0\n197\n');
  fclose(fid);
end
