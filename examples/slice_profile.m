% Slice-selective excitation: a Hann-windowed sinc pulse under a slice
% gradient, followed by a refocusing lobe, over a line of spins along z.
% Prints the transverse magnetisation |Mxy| and Mz against position, and
% plots |Mxy| and the phase of Mxy = Mx + i*My against position.

T = 2e-3;            % pulse duration, s
Nrf = 200;           % RF steps
tbw = 4;             % time-bandwidth product
thickness = 5;       % slice thickness, mm
flip = pi / 2;       % flip angle, rad

% sin(pi x)/(pi x), 1 at x = 0
sinc_ = @(x) (x == 0) + sin(pi * x) ./ (pi * x + (x == 0));

dt = T / Nrf;
t = ((0:Nrf-1) + 0.5) * dt - T / 2;
shape = sinc_(tbw * t / T) .* (0.5 + 0.5 * cos(2 * pi * t / T));
% A field of b Hz turns by 2*pi*b*dt per step: scale the area to the flip.
RFamp = shape * flip / (2 * pi * sum(shape) * dt);
G = tbw / T / thickness;                 % Hz per mm across the slice

% The refocusing lobe: -G for half the pulse length undoes the dephasing.
Nref = Nrf / 2;
pulse.tp = (Nrf + Nref) * dt;
pulse.RFamp = [RFamp, zeros(1, Nref)];
pulse.RFphase = zeros(1, Nrf + Nref);
pulse.Gx = zeros(1, Nrf + Nref);
pulse.Gy = zeros(1, Nrf + Nref);
pulse.Gz = [G * ones(1, Nrf), -G * ones(1, Nref)];

z = linspace(-10, 10, 401);
spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', 1.0, 'T2', 0.1, ...
              'M0', 1, 'B1', 1, 'B0', 0, 'RS', 1);
spins = repmat(spin, 1, numel(z));
for k = 1:numel(z)
  spins(k).r = [0 0 z(k)];
end

out = SimEnsemble(spins, pulse);
M = reshape([out.M], 3, []);
Mxy = M(1, :) + 1i * M(2, :);

fprintf('Slice profile: %g mm slice, %g degree sinc (TBW %g), %d spins\n', ...
        thickness, flip * 180 / pi, tbw, numel(z));
fprintf('   z/mm    |Mxy|      Mz\n');
for k = 1:20:numel(z)
  fprintf('%7.1f  %7.4f  %7.4f\n', z(k), abs(Mxy(k)), M(3, k));
end

% The phase means something only where there is transverse magnetisation.
phase = angle(Mxy);
phase(abs(Mxy) < 0.05) = NaN;
edges = [-1 1] * thickness / 2;

fig = open_figure();
subplot(2, 1, 1);
plot(z, abs(Mxy), 'b-', 'linewidth', 2);
hold on;
plot(z, M(3, :), 'r--', 'linewidth', 2);
plot([edges; edges], [0 0; 1.05 1.05], 'k:');
hold off;
axis([z(1) z(end) 0 1.05]);
ylabel('magnetisation / M0');
legend('|Mxy|', 'Mz', 'nominal slice', 'location', 'east');
title(sprintf('Slice profile of a %g degree windowed-sinc excitation, %g mm slice', ...
              flip * 180 / pi, thickness));
grid on;
subplot(2, 1, 2);
plot(z, phase, 'b-', 'linewidth', 2);
hold on;
plot([edges; edges], [-pi -pi; pi pi], 'k:');
hold off;
axis([z(1) z(end) -pi pi]);
set(gca, 'ytick', [-pi -pi/2 0 pi/2 pi], 'yticklabel', {'-pi', '-pi/2', '0', 'pi/2', 'pi'});
xlabel('position z / mm');
ylabel('phase of Mxy / rad');
title('Phase of Mxy = Mx + i My against position (where |Mxy| > 0.05)');
grid on;
save_figure(fig, 'slice_profile');
