% RF pulse design with OptimizeRf: a 2 ms excitation of 90 degrees about -x
% that holds for every spin over +-250 Hz of frequency offset and +-20% of
% B1, from the hard pulse that only does it on resonance at nominal B1.
% Prints the cost as the iterations go, then the rotation error of every
% spin of the design grid before and after, as SimEnsemble simulates it,
% with the RMS and worst error; draws the waveforms and the flip-angle maps.
%
% When OptimizeRf stalls, and what to try then: it takes fixed steps, one
% pair after another, so it does not settle on the optimum but on a point
% where the pulls of the pairs balance at that step size. The printed cost
% then still rises, by less and less (here by under 1e-3 over the last 100
% of 300 iterations, to 0.9992; 3000 iterations reach only 0.9996). More
% iterations then buy little; a smaller kappa
% settles closer to the optimum but more slowly; a kappa too large makes the
% cost fall or swing from one iteration to the next (halve it). If the peak
% of the waveform sits at the amplitude limit (as here), the limit, not the
% method, may be what holds the design back: try a longer pulse. For a true
% optimum in tens of gradient evaluations, give RfCostGradient to a
% quasi-Newton optimiser: examples/design_fminunc.m solves this same
% problem with fminunc.

d = pulse_design_problem();
fprintf('Designing a %g ms pulse of %d samples for %d B1 scales x %d offsets\n', ...
        d.tp * 1e3, d.N, numel(d.sc), numel(d.f));
fprintf('kappa*dt = %g, %d iterations, amplitude limit %g Hz\n', ...
        d.kappa * d.tp / d.N, d.iterations, d.limit);
fprintf('(cost: the mean of cos^2(error/2), 1 when every spin is on target)\n');
text = evalc(['rf = OptimizeRf(d.rf0, d.tp, d.f, d.sc, d.targets, d.iterations, ' ...
              'd.kappa, 1, d.limit, d.mu);']);
cost = sscanf(text, 'Iteration %*d, cost %f \n');
shown = [1 3 10 30 100 200 300];
for k = shown(shown <= numel(cost))
  fprintf('  iteration %3d: cost %.5f\n', k, cost(k));
end
fprintf('Cost gained over the last 100 iterations: %.1e\n', cost(end) - cost(end - 100));

% The check: SimEnsemble's rotations against the target, pair by pair.
e = design_report(d, {d.rf0, rf}, {'before: hard pulse', 'after: OptimizeRf'});
fprintf('Better on every pair of the grid: %s (by %.1f deg at least)\n', ...
        mat2str(all(e(:, 2) < e(:, 1))), min(e(:, 1) - e(:, 2)));
% The cost is the mean of cos^2(error/2): SimEnsemble's errors give it too.
fprintf('Cost of the result: %.5f from the errors, %.5f from RfCostGradient\n', ...
        mean(cosd(e(:, 2) / 2) .^ 2), RfCostGradient(rf, d.tp, d.f, d.sc, d.targets, 0));
fprintf('Peak RF %.0f Hz (limit %g Hz)\n', max(abs(rf)), d.limit);

% Figures: the waveform before and after (magnitude and unwrapped phase),
% and the flip angle that a spin starting along +z reaches over B1 scale
% and offset, before and after.
t = ((0:d.N-1) + 0.5) * d.tp / d.N * 1e3;      % ms, the middle of each step
fig = open_figure();
subplot(2, 1, 1);
set(plot(t, abs(d.rf0), 'b--', t, abs(rf), 'r-'), 'LineWidth', 2);
xlabel('time / ms');
ylabel('|RF| / Hz');
% Headroom above the highest sample keeps the legend off the curves.
ylim([0, 1.4 * max(abs([d.rf0 rf]))]);
legend('before: hard pulse', 'after: OptimizeRf', 'Location', 'north', ...
       'Orientation', 'horizontal');
title(sprintf('RF waveform before and after %d iterations of OptimizeRf', d.iterations));
grid on;
subplot(2, 1, 2);
phase0 = unwrap(angle(d.rf0));
phase = unwrap(angle(rf));
set(plot(t, phase0, 'b--', t, phase, 'r-'), 'LineWidth', 2);
ylim([min([phase0 phase]) - 0.5, max([phase0 phase]) + 0.5]);
xlabel('time / ms');
ylabel('RF phase, unwrapped / rad');
grid on;
save_figure(fig, 'design_pulse-waveform');

plot_flip_maps(d, {d.rf0, rf}, {'before: hard pulse', 'after: OptimizeRf'}, 'design_pulse-flip');
