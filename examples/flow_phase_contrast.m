% Phase-contrast flow through two vessels, as a 2D slice across them: an
% artery of laminar (parabolic) flow and a vein of plug flow in the other
% direction, both along z, through the slice, in static tissue. Each spin
% moves as r + v*t (the spin field v). A bipolar gradient along z (+G for
% delta, then -G for delta) leaves a still spin's phase unchanged and gives
% a moving one the phase -2*pi*m1*vz, m1 = -G*delta^2 its first moment.
% Two acquisitions with opposite bipolars differ by 4*pi*G*delta^2*vz,
% which is pi at vz = venc = 1/(4*G*delta^2): v = venc*dphi/pi. A Cartesian
% gradient echo images each acquisition, one RecordEnsemble call a line,
% and the phase difference of the two images maps the velocity, measured
% here against the velocity the spins were given.

fov = 0.04;                % field of view, m
n = 40;                    % matrix: 1 mm pixels
venc = 0.8;                % m/s
delta = 1e-3;              % each lobe of the bipolar, s
G = 1 / (4 * delta ^ 2 * venc);          % Hz/m: 312.5 kHz/m, 7.3 mT/m

% --- The object: spins a quarter pixel apart over a disc of tissue 36 mm
% across; an artery of radius 5 mm at (-8, 0) mm, parabolic, 0.6 m/s at
% its centre; a vein of radius 3.5 mm at (9, 5) mm, plug flow, -0.3 m/s.
h = fov / n / 4;
[x, y] = meshgrid(-fov / 2 + h / 2:h:fov / 2);
x = x(:);
y = y(:);
keep = x .^ 2 + y .^ 2 < 0.018 ^ 2;
x = x(keep);
y = y(keep);
artery = struct('c', [-0.008 0], 'R', 0.005, 'vmax', 0.6);
vein = struct('c', [0.009 0.005], 'R', 0.0035, 'v', -0.3);
rhoA = hypot(x - artery.c(1), y - artery.c(2)) / artery.R;
inArtery = rhoA < 1;
inVein = hypot(x - vein.c(1), y - vein.c(2)) < vein.R;
vz = artery.vmax * (1 - rhoA .^ 2) .* inArtery + vein.v * inVein;
blood = inArtery | inVein;
M0 = 0.7 + 0.3 * blood;
T1 = 0.9 + 0.7 * blood;                  % s: tissue 0.9, blood 1.6
T2 = 0.05 + 0.2 * blood;                 % s: tissue 0.05, blood 0.25
spins = SpinTable('r', [x, y, 0 * x], 'M0', M0, 'T1', T1, 'T2', T2, ...
                  'v', [0 * x, 0 * x, vz]);
fprintf('%d spins, %d of them in the vessels; venc %.2f m/s, G = %.1f kHz/m, delta = %.1f ms\n', ...
        numel(x), sum(blood), venc, G / 1e3, 1e3 * delta);

% --- The bipolar alone, after a hard 90 degree pulse, on every spin: the
% phase difference of each spin between the two polarities against its
% velocity. Each step takes the gradient's phase exactly for a path linear
% in time, so steps of any length give the same phase.
bipolar = @(s) struct('tp', [1e-4, delta, delta], 'RFamp', [2500 0 0], ...
                      'RFphase', [0 0 0], 'Gx', [0 0 0], 'Gy', [0 0 0], 'Gz', [0 s * G, -s * G]);
Mplus = SpinTable(SimEnsemble(spins, bipolar(+1)), 'M');
Mminus = SpinTable(SimEnsemble(spins, bipolar(-1)), 'M');
dphiSpin = angle((Mplus(:, 1) + 1i * Mplus(:, 2)) .* conj(Mminus(:, 1) + 1i * Mminus(:, 2)));
vSpin = venc * dphiSpin / pi;
fprintf('each spin: venc*dphi/pi against its v, largest difference %.1e m/s\n', ...
        max(abs(vSpin - vz)));

% --- The images: per line a hard 90, the bipolar, a prephaser to the
% line's start (-n/2 dk in x, its ky in y) and n samples dk apart in x,
% each taken at the start of a readout step. The spins start at rest in
% every call, as in each repetition of a sequence with a long TR.
dk = 1 / fov;
dwell = 20e-6;
tpre = 0.5e-3;
Gro = dk / dwell;
readout = 4 + (1:n);                     % the steps whose starts are the samples
data = zeros(n, n, 2);
polarity = [+1 -1];
for p = 1:2
  for line = 1:n
    ky = (line - 1 - n / 2) * dk;
    z = zeros(1, 4 + n);
    pulse = struct('tp', [1e-4, delta, delta, tpre, dwell * ones(1, n)], ...
                   'RFamp', [2500, z(2:end)], 'RFphase', z, ...
                   'Gx', [0 0 0 -n / 2 * dk / tpre, Gro * ones(1, n)], ...
                   'Gy', [0 0 0 ky / tpre, zeros(1, n)], ...
                   'Gz', [0, polarity(p) * G, -polarity(p) * G, zeros(1, 1 + n)]);
    [~, signal] = RecordEnsemble(spins, pulse, 'Threads', 0);
    data(line, :, p) = signal(readout);
  end
end
% A spin at r collects exp(-2i*pi*k.r): the inverse transform images it.
images = zeros(n, n, 2);
for p = 1:2
  images(:, :, p) = fftshift(ifft2(ifftshift(data(:, :, p))));
end
pixels = ((0:n-1) - n / 2) * fov / n;   % pixel centres, m (k = 0 at sample n/2 + 1)
magnitude = abs(images(:, :, 1)) + abs(images(:, :, 2));
vImage = venc * angle(images(:, :, 1) .* conj(images(:, :, 2))) / pi;
inside = magnitude > 0.3 * max(magnitude(:));

% --- Against the truth: the velocity at the pixel centres, and the flow
% through each vessel (the pixels whose centre lies inside it times the
% pixel area, against the integral: pi R^2 vmax/2 for the parabola).
[px, py] = meshgrid(pixels, pixels);
rhoPixel = hypot(px - artery.c(1), py - artery.c(2)) / artery.R;
truePixel = artery.vmax * max(0, 1 - rhoPixel .^ 2) .* (rhoPixel < 1) + ...
            vein.v * (hypot(px - vein.c(1), py - vein.c(2)) < vein.R);
core = rhoPixel < 0.8;
fprintf('artery, centres within 0.8 R: image velocity against the truth, largest difference %.3f m/s\n', ...
        max(abs(vImage(core) - truePixel(core))));
[~, ic] = min(abs(pixels - artery.c(1)));
[~, jc] = min(abs(pixels - artery.c(2)));
fprintf('artery centre: measured %.3f m/s, true %.3f m/s\n', vImage(jc, ic), artery.vmax);
area = (fov / n) ^ 2;
flowArtery = sum(vImage(rhoPixel < 1)) * area;
flowVein = sum(vImage(hypot(px - vein.c(1), py - vein.c(2)) < vein.R)) * area;
fprintf('flow through the artery %.2f ml/s, true %.2f ml/s\n', 1e6 * flowArtery, ...
        1e6 * pi * artery.R ^ 2 * artery.vmax / 2);
fprintf('flow through the vein   %.2f ml/s, true %.2f ml/s\n', 1e6 * flowVein, ...
        1e6 * pi * vein.R ^ 2 * vein.v);

% --- The figure: magnitude, velocity map, and the profile across the
% artery's centre against the parabola and the spins' own phases.
fig = open_figure();
set(fig, 'position', [100 100 1300 430]);
mm = 1e3 * pixels;
panel(1, 1, 1, 3);
imagesc(mm, mm, magnitude);
axis xy;
axis image;
colormap(gca, gray(64));
xlabel('x / mm');
ylabel('y / mm');
title('Magnitude (sum of both acquisitions)');
panel(1, 2, 1, 3, true);
% Blue to white to red over -venc to venc; below it, black for the pixels
% too dark to carry a phase.
blueRed = [linspace(0, 1, 32)', linspace(0.2, 1, 32)', ones(32, 1); ...
           ones(32, 1), linspace(1, 0.2, 32)', linspace(1, 0, 32)'];
d = 2 * venc / size(blueRed, 1);
shown = vImage;
shown(~inside) = -venc - d;
imagesc(mm, mm, shown, [-venc - d, venc]);
axis xy;
axis image;
colormap(gca, [0 0 0; blueRed]);
bar = colorbar();
ylabel(bar, 'v_z / (m/s)');
xlabel('x / mm');
ylabel('y / mm');
title(sprintf('v = venc \\Delta\\phi / \\pi, venc = %.1f m/s', venc));
panel(1, 3, 1, 3);
xs = linspace(artery.c(1) - 1.5 * artery.R, artery.c(1) + 1.5 * artery.R, 301);
rho = abs(xs - artery.c(1)) / artery.R;
onLine = abs(y - artery.c(2)) < h & abs(x - artery.c(1)) < 1.5 * artery.R;
plot(1e3 * xs, artery.vmax * max(0, 1 - rho .^ 2), 'k-', 'linewidth', 2);
hold on;
plot(1e3 * x(onLine), vSpin(onLine), 'b.', 'markersize', 8);
near = abs(pixels - artery.c(1)) < 1.5 * artery.R;
plot(mm(near), vImage(jc, near), 'ro', 'markersize', 7, 'linewidth', 2);
hold off;
axis([1e3 * xs(1), 1e3 * xs(end), -0.1, 1]);
xlabel('x / mm');
ylabel('v_z / (m/s)');
legend('true: v_{max} (1 - \rho^2/R^2)', 'each spin''s phase difference', ...
       'image pixels, y = 0', 'location', 'north');
title('Across the artery');
grid on;
save_figure(fig, 'flow_phase_contrast');
