% RF pulse design: start from a hard 90 degree pulse and improve it so that
% every spin over a band of frequency offsets and of B1 scale factors
% undergoes the same rotation. Prints the cost per iteration, then the
% rotation each spin of the grid undergoes before and after, as SimEnsemble
% simulates it.

N = 100;                     % RF samples
tp = 1e-3;                   % pulse duration, s
f = -300:150:300;            % frequency offsets, Hz
sc = [0.8 0.9 1.0 1.1 1.2];  % B1 scale factors

% The target of every spin: 90 degrees about -x, which tips +z to +y. It is
% the spinor [cos(45) sin(45)*1i], which a hard pulse of 250 Hz for 1 ms
% gives on resonance.
targets = repmat({[1 1i] / sqrt(2)}, numel(sc), numel(f));
rf0 = 250 * ones(1, N);

kappa = 100 * N / tp;        % kappa*dt = 100
iterations = 40;
limit = 1000;                % Hz
mu = 0;                      % no power penalty
fprintf('Designing a %g ms pulse of %d samples for %d B1 scales x %d offsets\n', ...
       tp * 1e3, N, numel(sc), numel(f));
fprintf('(cost: the mean of cos^2(error/2), 1 when every spin is on target)\n');
rf = OptimizeRf(rf0, tp, f, sc, targets, iterations, kappa, 1, limit, mu);

T = [1 0 0; 0 0 1; 0 -1 0];  % 90 degrees about -x: z -> y, y -> -z
R0 = rotations(rf0, tp, f, sc);
R1 = rotations(rf, tp, f, sc);
fprintf('\nTarget: 90.0 deg about (-1.00, 0.00, 0.00)\n');
fprintf('  B1  offset/Hz |      before: angle about axis, error |       after: angle about axis, error\n');
e0 = []; e1 = [];
for i = 1:numel(sc)
  for o = 1:numel(f)
    [a0, n0] = angleAxis(R0(:, :, i, o));
    [a1, n1] = angleAxis(R1(:, :, i, o));
    e0(end + 1) = errorAngle(R0(:, :, i, o), T);
    e1(end + 1) = errorAngle(R1(:, :, i, o), T);
    fprintf('%5.2f %9.0f | %6.1f (%5.2f, %5.2f, %5.2f) %6.1f | %6.1f (%5.2f, %5.2f, %5.2f) %6.1f\n', ...
           sc(i), f(o), a0, n0, e0(end), a1, n1, e1(end));
  end
end
fprintf('\nRMS error: %.1f deg before, %.1f deg after; peak RF %.0f Hz (limit %g)\n', ...
       sqrt(mean(e0 .^ 2)), sqrt(mean(e1 .^ 2)), max(abs(rf)), limit);

% Figures: the waveform before and after, and the flip angle that a spin
% starting along +z reaches over a fine grid of B1 scales and offsets,
% before and after (the design grid marked by crosses).
t = ((0:N-1) + 0.5) * tp / N * 1e3;      % ms, the middle of each step
fig = open_figure();
subplot(2, 1, 1);
plot(t, abs(rf0), 'b--', t, abs(rf), 'r-', 'linewidth', 2);
ylabel('|RF| / Hz');
legend('before: hard pulse', 'after: designed', 'location', 'northeast');
title(sprintf('RF waveform before and after %d iterations of OptimizeRf', iterations));
grid on;
subplot(2, 1, 2);
plot(t, angle(rf0), 'b--', t, angle(rf), 'r-', 'linewidth', 2);
xlabel('time / ms');
ylabel('RF phase / rad');
grid on;
save_figure(fig, 'design_pulse-waveform');

fineF = linspace(1.5 * f(1), 1.5 * f(end), 61);
fineSc = linspace(sc(1) - 0.1, sc(end) + 0.1, 61);
[S, F] = ndgrid(fineSc, fineF);
spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', Inf, 'T2', Inf, ...
              'M0', 1, 'B1', 1, 'B0', 0, 'RS', 1);
probe = repmat(spin, size(S));
for k = 1:numel(S)
  probe(k).B1 = S(k);
  probe(k).cs = F(k);
end
waves = {rf0, rf};
flips = cell(1, 2);
for k = 1:2
  pulse = struct('tp', tp, 'RFamp', abs(waves{k}), 'RFphase', angle(waves{k}), ...
                 'Gx', zeros(1, N), 'Gy', zeros(1, N), 'Gz', zeros(1, N));
  out = SimEnsemble(probe, pulse);
  M = reshape([out.M], 3, []);
  flips{k} = reshape(acosd(max(-1, min(1, M(3, :)))), size(S));
end
names = {'before: hard pulse', 'after: designed'};
[designSc, designF] = ndgrid(sc, f);
fig = open_figure();
for k = 1:2
  subplot(1, 2, k);
  imagesc(fineF, fineSc, flips{k}, [45 135]);   % 90 +- 45 degrees
  axis xy;
  hold on;
  plot(designF(:), designSc(:), 'w+', 'markersize', 8, 'linewidth', 2);
  hold off;
  colorbar();
  xlabel('offset / Hz');
  ylabel('B1 scale');
  title(sprintf('Flip angle / deg, %s', names{k}));
end
save_figure(fig, 'design_pulse-flip');
