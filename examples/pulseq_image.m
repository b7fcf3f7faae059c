% Images from Pulseq files, as a sequence developer makes them: a 2D EPI
% (64 x 64, FOV 220 mm) and a short 2D gradient echo (64 lines, RF spoiled)
% written as .seq files by hand, a phantom built with SpinTable (an L and a
% smaller, brighter square off centre), both sequences simulated with
% RecordEnsemble on every core at the sequences' events ('Step', 'events'),
% and each image reconstructed from the k-space positions the reader gives
% (adc.k), never by reshaping the samples into a matrix: a file whose
% samples put k = 0 off a line's centre would ghost.

fov = 0.22;          % field of view, m
n = 64;              % matrix
dk = 1 / fov;        % k-space step, 1/m
thickness = 5e-3;    % slice, m

% The excitation of both is a Hann-windowed sinc of time-bandwidth 4 under
% a slice gradient (private/sinc_shape.m); the file stores its magnitude
% and, in units of 2*pi, its sign in the phase (private/write_rf_shapes.m).
folder = tempname();
mkdir(folder);

% --- EPI: 3 ms sinc, rephaser with the read and phase prephasers, a wait
% to TE = 30 ms, 64 lines of 64 samples (4 us dwell) on alternating
% trapezoids joined by blips, a spoiler. Times in us, blocks in 10 us.
T = 3e-3;
[shape, area] = sinc_shape(T, 3000);
Gss = 4 / T / thickness;            % slice gradient, Hz/m
Gro = dk / 4e-6;                    % readout, Hz/m: dk per dwell
pre = 400e-6;                       % the area time of a 100/300/100 trapezoid
epiFile = fullfile(folder, 'epi.seq');
fid = fopen(epiFile, 'w');
fprintf(fid, '# 2D EPI, 64 x 64, FOV 220 mm\n[VERSION]\nmajor 1\nminor 5\nrevision 0\n\n');
fprintf(fid, '[DEFINITIONS]\nAdcRasterTime 1e-07\nBlockDurationRaster 1e-05\n');
fprintf(fid, 'GradientRasterTime 1e-05\nRadiofrequencyRasterTime 1e-06\nFOV 0.22 0.22 0.005\nName epi\n\n');
% id amp mag phase time center(us) delay(us) freq_ppm phase_ppm freq phase use
fprintf(fid, '[RF]\n1 %.9g 1 2 0 1500 100 0 0 0 0 e\n\n', 0.25 / area);
% id amp rise flat fall delay (us): slice; rephaser (the slice gradient's
% area after the RF centre, 1500 + 50 us); read prephaser (half a ramp and
% half the plateau, 60 + 130 us of readout area: k = 0 between samples 32
% and 33) and phase prephaser (to -32 dk); readout lines; blip; spoiler.
fprintf(fid, '[TRAP]\n1 %.9g 100 3000 100 0\n2 %.9g 100 300 100 0\n', Gss, -Gss * 1550e-6 / pre);
fprintf(fid, '3 %.9g 100 300 100 0\n4 %.9g 100 300 100 0\n', -Gro * 190e-6 / pre, -32 * dk / pre);
fprintf(fid, '5 %.9g 120 260 120 0\n6 %.9g 120 260 120 0\n', Gro, -Gro);
fprintf(fid, '7 %.9g 20 0 20 0\n8 500000 100 800 100 0\n\n', dk / 20e-6);
% id num dwell(ns) delay(us) freq_ppm phase_ppm freq phase phase_shape
fprintf(fid, '[ADC]\n1 64 4000 122 0 0 0 0 0\n\n[BLOCKS]\n');
blocks = [320 1 0 0 1 0; 50 0 3 4 2 0; 1037 0 0 0 0 0];
for k = 0:n-1
  blocks(end+1, :) = [50 0 5 + mod(k, 2) 0 0 1];
  if k < n - 1
    blocks(end+1, :) = [4 0 0 7 0 0];
  end
end
blocks(end+1, :) = [100 0 0 0 8 0];
fprintf(fid, '%d %d %d %d %d %d %d 0\n', [(1:size(blocks, 1))', blocks]');
write_rf_shapes(fid, shape);
fclose(fid);

% --- GRE: 64 lines, 30 degrees, a 0.5 ms sinc, 64 samples of 10 us per
% line, RF spoiling (the RF and receiver phase 117 degrees times
% k*(k+1)/2 in line k), phase rewinder and spoiler, TR 250 ms. The spins of a
% simulation sit at points, which a spoiler gradient cannot dephase: the TR
% of three T2 lets their transverse magnetisation die away instead. The
% long waits cost nothing on the events grid: each is one step.
T = 0.5e-3;
[shape, area] = sinc_shape(T, 500);
Gss = 4 / T / thickness;
Gro = dk / 10e-6;
greFile = fullfile(folder, 'gre.seq');
fid = fopen(greFile, 'w');
fprintf(fid, '# 2D gradient echo, 64 x 64, FOV 220 mm\n[VERSION]\nmajor 1\nminor 5\nrevision 0\n\n');
fprintf(fid, '[DEFINITIONS]\nAdcRasterTime 1e-07\nBlockDurationRaster 1e-05\n');
fprintf(fid, 'GradientRasterTime 1e-05\nRadiofrequencyRasterTime 1e-06\nFOV 0.22 0.22 0.005\nName gre\n\n');
spoil = mod(117 * pi / 180 * (0:n-1) .* (1:n) / 2, 2 * pi);
fprintf(fid, '[RF]\n');
fprintf(fid, '%d %.9g 1 2 0 250 100 0 0 0 %.9g e\n', [1:n; (30 / 360) / area * ones(1, n); spoil]);
% Slice 1, rephaser 2 (250 + 50 us of slice area), read prephaser 3 (sample
% 33 at k = 0: 50 + 325 us of readout area), readout 4, spoiler 5, and the
% phase encodes and their rewinders, 5 + k and 5 + n + k for line k.
fprintf(fid, '\n[TRAP]\n1 %.9g 100 500 100 0\n2 %.9g 100 300 100 0\n', Gss, -Gss * 300e-6 / pre);
fprintf(fid, '3 %.9g 100 300 100 0\n4 %.9g 100 640 100 0\n', -Gro * 375e-6 / pre, Gro);
fprintf(fid, '5 %.9g 100 300 100 0\n', 4 / thickness / pre);
encode = ((0:n-1) - 32) * dk / pre;
fprintf(fid, '%d %.9g 100 300 100 0\n', [5 + (1:n), 5 + n + (1:n); encode, -encode]);
fprintf(fid, '\n[ADC]\n');
fprintf(fid, '%d 64 10000 100 0 0 0 %.9g 0\n', [1:n; spoil]);
fprintf(fid, '\n[BLOCKS]\n');
blocks = zeros(0, 6);
for k = 1:n
  blocks = [blocks; 70 k 0 0 1 0; 50 0 3 5 + k 2 0; 84 0 4 0 0 k; ...
            50 0 0 5 + n + k 5 0; 24746 0 0 0 0 0];
end
fprintf(fid, '%d %d %d %d %d %d %d 0\n', [(1:size(blocks, 1))', blocks]');
write_rf_shapes(fid, shape);
fclose(fid);

% --- The phantom: spins 220/64/3 mm apart in the slice z = 0, an L of
% arms 30 mm wide (100 mm tall, its foot 70 mm long) and a square of 30 mm
% centred at (45, 25) mm, twice as bright; tissue relaxation.
h = fov / n / 3;
[x, y] = meshgrid(-fov / 2 + h / 2:h:fov / 2);
x = x(:);
y = y(:);
squareCentre = [0.045 0.025];
L = (x >= -0.06 & x < -0.03 & y >= -0.06 & y < 0.04) | (x >= -0.06 & x < 0.01 & y >= -0.06 & y < -0.03);
square = abs(x - squareCentre(1)) < 0.015 & abs(y - squareCentre(2)) < 0.015;
inside = L | square;
M0 = 1 + square(inside);
T1 = 1 - 0.5 * square(inside);
T2 = 0.08 - 0.02 * square(inside);
phantom = SpinTable('r', [x(inside), y(inside), 0 * x(inside)], 'M0', M0, 'T1', T1, 'T2', T2);
fprintf('Phantom: %d spins at rest, M = [0 0 M0]\n', size(phantom, 2));

% --- Pixels (their centres, m) and the phantom on them: the M0 in each.
pixels = ((0:n-1) - n / 2 + 0.5) * fov / n;
r = SpinTable(phantom, 'r');
ix = floor(r(:, 1) / (fov / n) + n / 2) + 1;
iy = floor(r(:, 2) / (fov / n) + n / 2) + 1;
phantomImage = accumarray([iy, ix], SpinTable(phantom, 'M0'), [n n]);

% --- Simulate, reconstruct: image(r) = sum over samples of
% data .* exp(+2i*pi*k.r), the sign that the toolbox's rotation sense
% gives (see ReadPulseq). Separable in x and y: (K x ny).' * (K x nx).
files = {epiFile, greFile};
names = {'EPI', 'GRE'};
images = cell(1, 2);
for s = 1:2
  [pulse, adc, info] = ReadPulseq(files{s}, 'Step', 'events');
  tic;
  [~, signal] = RecordEnsemble(phantom, pulse, 'Threads', 0);
  seconds = toc;
  data = signal(adc.step) .* exp(1i * adc.phase);
  fprintf('%s: %d blocks, %d steps (%d at 1 us), %d samples, simulated in %.2f s\n', names{s}, ...
          numel(info.blocks), numel(pulse.tp), round(sum(pulse.tp) / 1e-6), numel(adc.t), seconds);
  Ex = exp(2i * pi * adc.k(1, :)' * pixels);
  Ey = exp(2i * pi * adc.k(2, :)' * pixels);
  images{s} = abs(Ey.' * bsxfun(@times, data(:), Ex)) / numel(data);
end
delete(epiFile);
delete(greFile);
rmdir(folder);
epiImage = images{1};
greImage = images{2};

% The square's centroid in each image (over 60 mm around it, clear of the
% L), against its place.
near = @(c) abs(pixels - c) < 0.03;
[px, py] = meshgrid(pixels(near(squareCentre(1))), pixels(near(squareCentre(2))));
centroids = zeros(2, 2);
for s = 1:2
  part = images{s}(near(squareCentre(2)), near(squareCentre(1)));
  centroids(s, :) = [sum(px(:) .* part(:)), sum(py(:) .* part(:))] / sum(part(:));
  fprintf('%s: the square''s centroid at (%.1f, %.1f) mm, its place (%.1f, %.1f) mm\n', ...
          names{s}, 1e3 * centroids(s, :), 1e3 * squareCentre);
end

fig = open_figure();
set(fig, 'position', [100 100 1200 420]);
shown = {phantomImage, epiImage, greImage};
titles = {'Phantom (M0 per pixel)', 'EPI, from adc.k', 'Gradient echo, from adc.k'};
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
save_figure(fig, 'pulseq_image');
