% A slice-selective excitation written as a Pulseq file by hand, read back
% with ReadPulseq and simulated: the slice profile after the refocusing lobe
% with SimEnsemble, and the signal during a readout along the slice
% direction with RecordEnsemble, picked at the ADC samples. That signal is
% the Fourier transform of the excited slice (decayed by T2), which the
% example checks.

T = 2e-3;            % RF duration, s (RF raster 1 us: 2000 samples)
tbw = 4;             % time-bandwidth product
thickness = 5e-3;    % slice thickness, m
G = tbw / T / thickness;     % slice gradient, Hz/m (about 9.4 mT/m for 1H)
Gr = 7e5;            % readout gradient along z, Hz/m
T2 = 0.05;

% A Hann-windowed sinc. Pulseq stores the magnitude (peak 1) and, in units
% of 2*pi, the phase: 0.5 where the sinc is negative.
n = round(T / 1e-6);
t = ((0:n-1) + 0.5) / n - 0.5;
x = tbw * t;
shape = (0.5 + 0.5 * cos(2 * pi * t)) .* (sin(pi * x) + (x == 0)) ./ (pi * x + (x == 0));
amp = 0.25 / (sum(shape) * 1e-6);    % Hz: the area of a quarter turn, 90 degrees

folder = tempname();
mkdir(folder);
file = fullfile(folder, 'slice.seq');
fid = fopen(file, 'w');
fprintf(fid, '# slice-selective 90 degree sinc, refocusing lobe, readout along z\n');
fprintf(fid, '[VERSION]\nmajor 1\nminor 5\nrevision 0\n\n');
fprintf(fid, '[DEFINITIONS]\nAdcRasterTime 1e-07\nBlockDurationRaster 1e-05\n');
fprintf(fid, 'GradientRasterTime 1e-05\nRadiofrequencyRasterTime 1e-06\nName slice\n\n');
% Blocks (10 us units): excitation 2.2 ms, refocusing 1.15 ms, readout 1.48 ms.
fprintf(fid, '[BLOCKS]\n1 220 1 0 0 1 0 0\n2 115 0 0 0 2 0 0\n3 148 0 0 0 3 1 0\n\n');
% id amp mag phase time center(us) delay(us) freq_ppm phase_ppm freq phase use
fprintf(fid, '[RF]\n1 %.9g 1 2 0 1000 100 0 0 0 0 e\n\n', amp);
% id amp rise flat fall delay (us). The lobe undoes the slice gradient's
% area after the RF centre: G*(1000 + 100/2) = G*(950 + 100).
fprintf(fid, '[TRAP]\n1 %.9g 100 2000 100 0\n2 %.9g 100 950 100 0\n', G, -G);
fprintf(fid, '3 %.9g 100 1280 100 0\n\n', Gr);
% id num dwell(ns) delay(us) freq_ppm phase_ppm freq phase phase_shape
fprintf(fid, '[ADC]\n1 64 20000 100 0 0 0 0 0\n\n');
fprintf(fid, '[SHAPES]\nshape_id 1\nnum_samples %d\n', n);
fprintf(fid, '%.9g\n', abs(shape));
fprintf(fid, '\nshape_id 2\nnum_samples %d\n', n);
fprintf(fid, '%g\n', 0.5 * (shape < 0));
fclose(fid);

[pulse, adc, info] = ReadPulseq(file);
excitation = ReadPulseq(file, 'Blocks', [1 2]);
delete(file);
rmdir(folder);
N = numel(pulse.RFamp);
dt = pulse.tp / N;
fprintf('%s: Pulseq %s, %d blocks, %d steps of %g us, %d ADC samples\n', ...
        info.definitions.Name, info.version, numel(info.blocks), N, dt * 1e6, numel(adc.t));

% A line of spins across the slice, positions in m (gradients in Hz/m).
z = linspace(-10e-3, 10e-3, 401);
spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', 1, 'T2', T2, ...
              'M0', 1, 'B1', 1, 'B0', 0, 'RS', 1);
spins = repmat(spin, 1, numel(z));
for k = 1:numel(z)
  spins(k).r = [0 0 z(k)];
end

out = SimEnsemble(spins, excitation);
M = reshape([out.M], 3, []);
Mxy = M(1, :) + 1i * M(2, :);
inside = abs(z) < 0.3 * thickness;
fprintf(['Slice profile: |Mxy| %.4f in the middle of the slice (T2 decay included), ' ...
         'at most %.4f beyond 1.5 slice widths\n'], ...
        mean(abs(Mxy(inside))), max(abs(Mxy(abs(z) > 1.5 * thickness))));

% The signal at the ADC samples. Each sample lies on a step's start, where
% RecordEnsemble takes its value; k is the readout gradient's area so far.
[~, s] = RecordEnsemble(spins, pulse);
data = s(adc.step) .* exp(1i * adc.phase);
n2 = numel(excitation.RFamp);
k = arrayfun(@(j) sum(pulse.Gz(n2+1:j-1)) * dt, adc.step);
decay = exp(-((adc.step - 1) * dt - excitation.tp) / T2);
transform = decay .* (Mxy * exp(-2i * pi * z' * k));
fprintf('Signal against the Fourier transform of the profile: max difference %.2e of %.2f\n', ...
        max(abs(data - transform)), max(abs(data)));

fig = open_figure();
set(fig, 'position', [100 100 800 800]);
tms = ((0:N-1) + 0.5) * dt * 1e3;
panel(1, 1, 3, 1, true);   % room on the right for the gradient axis
[ax, h1, h2] = plotyy(tms, pulse.RFamp .* cos(pulse.RFphase), tms, pulse.Gz / 1e3);
set([h1 h2], 'linewidth', 1.5);
hold on;
plot(adc.t * 1e3, zeros(size(adc.t)), 'k.');
hold off;
ylabel(ax(1), 'RF / Hz');
ylabel(ax(2), 'Gz / kHz/m');
xlabel('time / ms');
title('The sequence as read: RF (signed), slice and readout gradients, ADC samples (dots)');
panel(2, 1, 3, 1);
set(plot(z * 1e3, abs(Mxy), 'b-', z * 1e3, M(3, :), 'r--'), 'linewidth', 1.5);
hold on;
plot([-1 -1; 1 1]' * thickness / 2 * 1e3, [0 1.05; 0 1.05]', 'k:');
hold off;
axis([-10 10 0 1.05]);
xlabel('position z / mm');
ylabel('magnetisation / M0');
legend('|Mxy|', 'Mz', 'location', 'east');
title(sprintf('Slice profile after the refocusing lobe (%g mm slice), SimEnsemble', ...
              thickness * 1e3));
grid on;
panel(3, 1, 3, 1);
set(plot(k, abs(data), 'bo', k, abs(transform), 'k-'), 'linewidth', 1.5);
xlabel('k_z / (1/m)');
ylabel(sprintf('|signal| / M0 (%d spins)', numel(z)));
legend('RecordEnsemble at the ADC samples', 'Fourier transform of the profile');
title('Readout along z: the signal is the transform of the slice');
grid on;
save_figure(fig, 'pulseq_profile');
