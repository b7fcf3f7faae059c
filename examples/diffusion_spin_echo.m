% Diffusion weighting: a pulsed-gradient spin echo (Stejskal and Tanner:
% 90 degrees, a gradient lobe, 180 degrees, the same lobe, the echo) on
% three tissues of different diffusion coefficient D, for a series of
% b-values. Each spin takes, after every step, a Gaussian displacement of
% variance 2*D*dt per axis (the spin field D), drawn from a generator keyed
% by the option 'Seed', the spin and the step. A still spin's phases from
% the two lobes cancel at the echo; a diffusing one keeps a random phase,
% and the echo falls as exp(-b*D), b = (2*pi*G*delta)^2 * (Delta - delta/3)
% for lobes of G (Hz/m), delta long, Delta apart.

% --- The tissues: cerebrospinal fluid, grey matter, an acute infarct.
names = {'CSF', 'grey matter', 'infarct'};
D = [3.0e-9, 0.8e-9, 0.4e-9];            % m^2/s
T2 = [1.5, 0.09, 0.12];                  % s
T1 = [4.0, 1.3, 1.6];                    % s
N = 20000;                               % spins per tissue
tissue = kron(1:3, ones(1, N));
% The spins spread over a voxel of 2 mm: the lobes dephase them and the
% second lobe refocuses them; only the random walk is left at the echo.
u = mod((1:3 * N)' * [0.7548777 0.5698403 0.4301597], 1);
spins = SpinTable('r', 2e-3 * (u - 0.5), 'T1', T1(tissue), 'T2', T2(tissue), ...
                  'D', D(tissue));

% --- The sequence, steps of 0.1 ms where the gradient is on and one step
% for each wait (a wait without gradient adds a displacement of variance
% 2*D*t in one draw, the same law as many short ones): a hard 90 about x
% at 0, lobes of delta = 20 ms starting at 1 ms and 41 ms (Delta = 40 ms),
% a hard 180 about y between them at TE/2 = 40 ms, the echo at TE = 80 ms.
dt = 1e-4;
delta = 20e-3;
Delta = 40e-3;
TE = 80e-3;
nLobe = round(delta / dt);
lobe = ones(1, nLobe);
tp = [dt, 1e-3 - dt, dt * lobe, TE / 2 - 1e-3 - delta, dt, ...
      1e-3 + Delta - TE / 2 - dt, dt * lobe, TE - 1e-3 - Delta - delta];
on = [0, 0, lobe, 0, 0, 0, lobe, 0];      % where the gradient plays
k180 = nLobe + 4;
RFamp = zeros(size(tp));
RFphase = zeros(size(tp));
RFamp(1) = 1 / (4 * dt);                 % 90 degrees in one step
RFamp(k180) = 1 / (2 * dt);              % 180 degrees
RFphase(k180) = pi / 2;
edges = [0, cumsum(tp)];
fprintf('180 at %.2f ms, lobes from %.1f and %.1f ms, echo sample at %.1f ms\n', ...
        1e3 * edges(k180), 1e3 * edges(3), 1e3 * edges(nLobe + 6), 1e3 * edges(end));

% --- b from the timing, and from the steps: the phase of a spin that moves
% by dx after step j grows by -2*pi*dx times the effective gradient's
% area from step j+1 to the echo (its sign turned before the 180), so b is
% (2*pi)^2 times the sum over steps of that area squared times the step.
bValues = (0:250:3000) * 1e6;            % s/m^2 (0 to 3000 s/mm^2)
Gmax = sqrt(max(bValues) / (Delta - delta / 3)) / (2 * pi * delta);
sgn = ones(size(tp));
sgn(1:k180) = -1;
area = fliplr(cumsum(fliplr(sgn .* on .* tp)));   % from step j to the echo
after = [area(2:end), 0];
bSteps = (2 * pi * Gmax) ^ 2 * sum(after .^ 2 .* tp);
bFormula = (2 * pi * Gmax * delta) ^ 2 * (Delta - delta / 3);
fprintf('G = %.0f kHz/m (%.1f mT/m) for b = %.2f s/mm^2; b of the steps %.2f s/mm^2\n', ...
        Gmax / 1e3, Gmax / 42.577e3, bFormula / 1e6, bSteps / 1e6);

% --- The echo for each b, one call each. The same seed gives every call
% the same random walks, so the curve of a tissue is smooth in b; the
% walks' own scatter shows against the closed form.
E = zeros(3, numel(bValues));
z = zeros(size(tp));
for m = 1:numel(bValues)
  G = Gmax * sqrt(bValues(m) / max(bValues));
  pulse = struct('tp', tp, 'RFamp', RFamp, 'RFphase', RFphase, ...
                 'Gx', G * on, 'Gy', z, 'Gz', z);
  [out, ~] = RecordEnsemble(spins, pulse, 'Seed', 7, 'Threads', 0);
  M = SpinTable(out, 'M');
  for t = 1:3
    mine = tissue == t;
    E(t, m) = abs(sum(M(mine, 1) + 1i * M(mine, 2))) / N;
  end
end
E = E ./ E(:, 1);                        % against b = 0: the T2 decay divided out
% The echo of N spins of Gaussian phases has a standard error of about
% (1 - E^2)/sqrt(2*N); with no echo left, |E| is Rayleigh, mean sqrt(pi/(4*N)).
closed = exp(-D' * bValues);
sigma = (1 - closed .^ 2) / sqrt(2 * N) + 1e-12;
floorE = sqrt(pi / (4 * N));
fprintf('  tissue        D/(um^2/ms)  ADC fitted  largest |E - exp(-bD)|/sigma\n');
for t = 1:3
  use = closed(t, :) > 10 * floorE;
  fit = -polyfit(bValues(use), log(E(t, use)), 1);
  fprintf('  %-12s  %10.2f  %10.3f  %8.2f\n', names{t}, 1e9 * D(t), 1e9 * fit(1), ...
          max(abs(E(t, use) - closed(t, use)) ./ sigma(t, use)));
end

% --- The figure: the sequence, and the echo against b.
fig = open_figure();
set(fig, 'position', [100 100 1200 460]);
panel(1, 1, 1, 2);
tt = [edges(1:end-1); edges(2:end)];
stairsRF = [RFamp; RFamp] / max(RFamp);
stairsG = [on; on];
plot(1e3 * tt(:), 1.3 + 0.6 * stairsRF(:), 'r-', 'linewidth', 2);
hold on;
plot(1e3 * tt(:), stairsG(:), 'b-', 'linewidth', 2);
plot(1e3 * [TE TE], [-0.2 2.1], 'k:', 'linewidth', 1);
text(1e3 * (edges(3) + delta / 2) - 1, 1.1, '\delta', 'fontsize', 14);
plot(1e3 * [edges(3), edges(nLobe + 6)], [-0.12 -0.12], 'k-', 'linewidth', 1);
text(1e3 * (edges(3) + Delta / 2) - 1, -0.22, '\Delta', 'fontsize', 14);
text(1e3 * TE - 8, 2.0, 'echo', 'fontsize', 12);
hold off;
axis([0, 1e3 * TE + 5, -0.35, 2.2]);
set(gca, 'ytick', [0 1 1.3 1.9], 'yticklabel', {'0', 'G', '0', 'RF'});
xlabel('t / ms');
title(sprintf('Pulsed-gradient spin echo: \\delta = %.0f ms, \\Delta = %.0f ms, TE = %.0f ms', ...
              1e3 * delta, 1e3 * Delta, 1e3 * TE));
panel(1, 2, 1, 2);
colours = [0 0.45 0.74; 0.85 0.33 0.1; 0.47 0.67 0.19];
bmm = bValues / 1e6;
shown = zeros(1, 5);
for t = 1:3
  shown(t) = semilogy(bmm, E(t, :), 'o', 'color', colours(t, :), 'linewidth', 2, ...
                      'markersize', 7);
  hold on;
end
for t = 1:3
  curve = semilogy(bmm, closed(t, :), '-', 'color', colours(t, :), 'linewidth', 1.5);
end
shown(4) = curve;
shown(5) = semilogy(bmm([1 end]), floorE * [1 1], 'k:', 'linewidth', 1.5);
hold off;
axis([0, bmm(end), 1e-4, 1.5]);
xlabel('b / (s/mm^2)');
ylabel('echo / echo at b = 0');
legend(shown, sprintf('%s, D = %.1f \\mum^2/ms', names{1}, 1e9 * D(1)), ...
       sprintf('%s, D = %.1f \\mum^2/ms', names{2}, 1e9 * D(2)), ...
       sprintf('%s, D = %.1f \\mum^2/ms', names{3}, 1e9 * D(3)), ...
       'exp(-b D), in each one''s colour', sprintf('no echo left: \\surd(\\pi/4N), N = %d', N), ...
       'location', 'southwest');
title(sprintf('Echo against b, %d spins per tissue', N));
grid on;
save_figure(fig, 'diffusion_spin_echo');
