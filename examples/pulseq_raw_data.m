% Raw data as a scanner writes it, from Pulseq files: a Shepp-Logan head
% with tissue (Phantom) seen by 8 loop coils on a ring (CoilSensitivities)
% through a labelled Cartesian gradient echo and a radial one, the signal
% of every coil recorded, written as ISMRMRD raw data (WriteIsmrmrd) and
% reconstructed: the Cartesian lines sorted by their LIN labels into
% k-space, an FFT per coil and the coils combined with their sensitivities;
% the radial spokes by the adjoint of the sampled Fourier transform with a
% ramp density weighting. The figures: the sequence and its k-space
% (PlotSequence, PlotKspace), each coil's image, and the images against the
% phantom's own.

fov = 0.256;         % field of view, m
n = 64;              % matrix
spokes = 96;         % radial spokes (about pi/2 * n)
C = 8;               % receive coils
folder = tempname();
mkdir(folder);
files = {raw_data_file(folder, 'cartesian.seq', n, fov, 'cartesian', 0), ...
         raw_data_file(folder, 'radial.seq', n, fov, 'radial', spokes)};

% --- The phantom at 3 T, one spin per voxel on the FFT's grid, and the
% coils' sensitivities at the spins and at every pixel.
[phantom, info] = Phantom('shepp-logan', n, 'FOV', fov, 'Field', 3);
r = SpinTable(phantom, 'r');
S = CoilSensitivities(r, C, 'Radius', 0.16);
pixels = ((0:n-1) - n / 2) * fov / n;
[px, py] = meshgrid(pixels);
maps = reshape(CoilSensitivities([px(:) py(:) 0 * px(:)], C, 'Radius', 0.16).', n, n, C);
fprintf('Phantom: %d spins; %d coils\n', size(phantom, 2), C);

results = cell(1, 2);
for s = 1:2
  [pulse, adc, seqInfo] = ReadPulseq(files{s}, 'Step', 'events');
  % Coil c records the sum over spins of S(c, spin) * (Mx + i My): one row
  % of the signal per coil.
  tic;
  [~, signal] = RecordEnsemble(phantom, pulse, 'Receive', S, 'Threads', 0);
  fprintf('%s: %d samples, %d coils simulated in %.2f s\n', files{s}, numel(adc.t), C, toc);
  if s == 1
    % The recording is linear in the weights: coil 3 once more with its
    % sensitivity's real and imaginary parts as RS gives the same signal.
    fields = SpinTable(phantom);
    fields.RS = real(S(3, :)).';
    [~, re] = RecordEnsemble(SpinTable(fields), pulse, 'Threads', 0);
    fields.RS = imag(S(3, :)).';
    [~, im] = RecordEnsemble(SpinTable(fields), pulse, 'Threads', 0);
    fprintf('coil 3 from RS: largest difference %.1e of a largest signal %.1e\n', ...
            max(abs(re + 1i * im - signal(3, :))), max(abs(signal(3, :))));
  end
  % The raw data as a reconstruction reads them (where the toolbox was
  % built with libismrmrd): one acquisition per readout, 8 channels each.
  raw = fullfile(folder, sprintf('raw%d.h5', s));
  if exist('WriteIsmrmrd', 'file')
    if s == 1
      WriteIsmrmrd(raw, signal, adc, seqInfo);
    else
      WriteIsmrmrd(raw, signal, adc, seqInfo, 'Trajectory', 'radial');
    end
    d = dir(raw);
    fprintf('ISMRMRD file: %d acquisitions of %d channels, %.0f kB\n', numel(unique(adc.block)), C, d.bytes / 1e3);
    delete(raw);
  else
    fprintf('WriteIsmrmrd was not built (no libismrmrd): no ISMRMRD file\n');
  end
  results{s} = struct('pulse', pulse, 'adc', adc, ...
                      'data', bsxfun(@times, signal(:, adc.step), exp(1i * adc.phase)));
end

% --- Cartesian: each readout into k-space at the line its LIN label names
% (samples in time order along kx), an FFT per coil (k = 0 at sample
% n/2 + 1), the coils combined with their sensitivities.
adc = results{1}.adc;
data = results{1}.data;
kspace = zeros(n, n, C);                 % ky, kx, coil
first = [1, find(diff(adc.block) ~= 0) + 1];
for a = 1:numel(first)
  line = adc.labels.LIN(first(a));
  kspace(line + 1, :, :) = reshape(data(:, first(a):first(a) + n - 1).', 1, n, C);
end
coilImages = zeros(n, n, C);
for c = 1:C
  coilImages(:, :, c) = fftshift(ifft2(ifftshift(kspace(:, :, c))));
end
cartesian = abs(sum(conj(maps) .* coilImages, 3) ./ sum(abs(maps) .^ 2, 3));

% --- Radial: image(r) = sum over samples of w * data * exp(+2i pi k.r),
% w = |k| (the density of spokes falls as 1/|k|), spoke by spoke.
adc = results{2}.adc;
data = results{2}.data;
w = sqrt(sum(adc.k(1:2, :) .^ 2, 1));
radialCoils = zeros(n * n, C);
for a = 0:spokes-1
  j = a * n + (1:n);
  E = exp(2i * pi * (px(:) * adc.k(1, j) + py(:) * adc.k(2, j)));
  radialCoils = radialCoils + E * bsxfun(@times, data(:, j), w(j)).';
end
radialCoils = reshape(radialCoils, n, n, C);
radial = abs(sum(conj(maps) .* radialCoils, 3) ./ sum(abs(maps) .^ 2, 3));

% --- Against the phantom's own image (the tissue's M0, as the sequence,
% at full relaxation between lines and a short echo, sees it).
truth = info.image;
score = @(a) corr(a(:), truth(:));
fprintf('Cartesian image: correlation with the phantom %.4f\n', score(cartesian));
fprintf('Radial image (adjoint, ramp-weighted): correlation %.4f\n', score(radial));
assert(score(cartesian) >= 0.95);

% --- The figures.
% The first line's blocks once more on steps of 5 us, so that the
% trapezoids show as the ramps they are (on the events a step spans each
% gap between events, at the gradients' mean over it).
[linePulse, lineAdc] = ReadPulseq(files{1}, 'Blocks', 1:3, 'Step', 5e-6);
fig = open_figure();
set(fig, 'position', [100 100 900 900]);
PlotSequence(linePulse, lineAdc, 'Figure', fig);
save_figure(fig, 'pulseq_raw_data-sequence');
fig = open_figure();
PlotKspace(results{2}.adc, 'Figure', fig);
save_figure(fig, 'pulseq_raw_data-kspace');

fig = open_figure();
set(fig, 'position', [100 100 1200 600]);
for c = 1:C
  panel(1 + (c > 4), 1 + mod(c - 1, 4), 2, 4);
  imagesc(1e3 * pixels, 1e3 * pixels, abs(coilImages(:, :, c)));
  axis xy;
  axis image;
  colormap(gray);
  xlabel('x / mm');
  ylabel('y / mm');
  title(sprintf('coil %d', c));
end
save_figure(fig, 'pulseq_raw_data-coils');

fig = open_figure();
set(fig, 'position', [100 100 1200 420]);
shown = {truth, cartesian, radial};
titles = {'Phantom (M0 per voxel)', sprintf('Cartesian, %d coils (r = %.3f)', C, score(cartesian)), ...
          sprintf('Radial, adjoint (r = %.3f)', score(radial))};
for s = 1:3
  panel(1, s, 1, 3);
  imagesc(1e3 * pixels, 1e3 * pixels, shown{s});
  axis xy;
  axis image;
  colormap(gray);
  xlabel('x / mm');
  ylabel('y / mm');
  title(titles{s});
end
save_figure(fig, 'pulseq_raw_data');

delete(files{:});
rmdir(folder);
