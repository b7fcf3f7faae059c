% Two-channel transmit: two loop coils beside a round object, both playing
% the same hard pulse, channel 2 with a phase phi relative to channel 1. Each
% spin has its own complex sensitivity to each loop (a B1 map), and
% SimEnsembleMultiTx sums the two channels' RF at every spin. The phase phi
% decides where the loops' fields add and where they cancel: it shapes the
% flip-angle profile over the object. Prints the flip angle's mean and spread
% for a few phases and the most uniform one.

R = 0.1;                 % object radius, m
a = 0.1;                 % loop radius, m
L = 0.2;                 % distance of each loop's centre from the object's, m
tp = 0.5e-3;             % pulse duration, s
N = 50;                  % steps
nominal = 30;            % flip angle at the centre in quadrature, deg
A = nominal / 360 / (2 * tp);   % RF amplitude per channel, Hz

% The spins: a grid over the object's cross-section, z = 0.
x = linspace(-R, R, 41);
[X, Y] = ndgrid(x, x);
inside = X .^ 2 + Y .^ 2 <= R ^ 2;
P = [X(inside), Y(inside), zeros(nnz(inside), 1)];

% Loop 1 on the left (normal +x), loop 2 below (normal +y). All of a loop's
% field in the plane z = 0 is transverse; the part that turns the spins is
% Bx + i*By (up to a factor of one half). Each map is scaled to 1 at the
% centre, so that in quadrature the two give the nominal flip angle there.
loops = {[-L 0 0], [1 0 0]; [0 -L 0], [0 1 0]};
b = zeros(size(P, 1), 2);
for c = 1:2
  B = loop_field([P; 0 0 0], loops{c, 1}, loops{c, 2}, a);
  s = B(:, 1) + 1i * B(:, 2);
  b(:, c) = s(1:end-1) / abs(s(end));
end

n = size(P, 1);
spins = struct('r', num2cell(P, 2)', 'M', {[0 0 1]}, 'cs', 0, 'T1', Inf, 'T2', Inf, ...
               'M0', 1, 'B1', num2cell(b, 2)', 'B0', 0, 'RS', 1);
z = zeros(1, N);
pulses = struct('tp', tp, 'RFamp', A * ones(1, N), 'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', z);
pulses(2) = pulses(1);

phis = -180:10:180;
spread = zeros(size(phis));
meanFlip = zeros(size(phis));
for k = 1:numel(phis)
  flip = flip_angles(spins, pulses, phis(k) * pi / 180);
  meanFlip(k) = mean(flip);
  spread(k) = std(flip) / mean(flip);
end
fprintf('Two loops, %d spins over a %g cm disc, %g ms hard pulse of %.1f Hz per channel\n', ...
       n, 200 * R, tp * 1e3, A);
fprintf(' phase of channel 2/deg  centre/deg  mean/deg  spread (std/mean)\n');
centre = find(all(P == 0, 2));
shown = [0 -90 90];
flips = cell(1, numel(shown));
for k = 1:numel(shown)
  flips{k} = flip_angles(spins, pulses, shown(k) * pi / 180);
  fprintf('%23g  %10.1f  %8.1f  %8.3f\n', shown(k), flips{k}(centre), mean(flips{k}), ...
         std(flips{k}) / mean(flips{k}));
end
[~, best] = min(spread);
fprintf('most uniform: channel 2 at %g deg, spread %.3f\n', phis(best), spread(best));

% One channel whose B1 is the two sensitivities combined gives the same
% rotation: SimEnsembleComplex turns and scales the RF by a complex B1.
phi = shown(2) * pi / 180;
combined = spins;
for k = 1:n
  combined(k).B1 = b(k, 1) + b(k, 2) * exp(1i * phi);
end
one = SimEnsembleComplex(combined, pulses(1));
two = SimEnsembleMultiTx(spins, setfield(pulses, {2}, 'RFphase', phi * ones(1, N)));
fprintf('two channels against one with the combined B1: largest difference %.1e\n', ...
       max(abs([one.M] - [two.M])));

cm = 100 * x;
where = {'left', 'below'};
fig = open_figure();
for c = 1:2
  panel(1, c, 2, 2, true);
  show_map(cm, abs(b(:, c)), inside, [0 3], '|B1| (1 at the centre)', viridis_table(255));
  title(sprintf('Loop %d (%s): magnitude (dots: above 3)', c, where{c}));
  % A phase wraps at +-180 degrees: a cyclic map shows no edge there.
  panel(2, c, 2, 2, true);
  show_map(cm, angle(b(:, c)) * 180 / pi, inside, [-180 180], 'phase of B1 / deg', ...
           phase_colours(256));
  title(sprintf('Loop %d (%s): phase', c, where{c}));
end
save_figure(fig, 'two_channel_transmit-b1');

% The flip angle for three phases of channel 2, and its spread against the
% phase.
fig = open_figure();
for k = 1:numel(shown)
  panel(ceil(k / 2), 2 - mod(k, 2), 2, 2, true);
  show_map(cm, flips{k}, inside, [0 2 * nominal], 'flip angle / deg', viridis_table(255));
  title(sprintf('Channel 2 at %d deg (dots: above %d deg)', shown(k), 2 * nominal));
end
panel(2, 2, 2, 2);
plot(phis, spread, 'b-o', 'linewidth', 2);
axis([-180 180]);
set(gca, 'xtick', -180:90:180);
xlabel('phase of channel 2 / deg');
ylabel('std / mean of the flip angle');
title('Spread of the flip angle over the disc');
grid on;
save_figure(fig, 'two_channel_transmit-flip');
