% RF pulse design with OptimizeRf: a 2 ms excitation of 90 degrees about -x
% that holds for every spin over +-250 Hz of frequency offset and +-20% of
% B1, from the hard pulse that only does it on resonance at nominal B1.
% Prints the cost of the waveform as the iterations go, then the rotation
% error of every spin of the design grid before and after, as SimEnsemble
% simulates it, with the RMS and worst error; draws the waveforms, the
% flip-angle maps and the maps of the rotation error.
%
% The cost is that of RfCostGradient: the mean of cos^2(error/2) over the
% grid for the waveform as it stands. OptimizeRf's own progress line
% (report set) shows the overlap as each pass found the waveform while the
% passes changed it, before the amplitude limit acts: it runs ahead of the
% waveform's cost, far ahead with a step too large (kappa*dt = 200 here:
% about 0.92 printed against 0.49 for the waveform at iteration 10).
%
% kappa*dt = 50 climbs steadily here; 100 still gets there but the cost
% swings from one iteration to the next, and 200 leaves it falling for tens
% of iterations (halve kappa when that happens). OptimizeRf takes fixed
% steps, one pair after another, so it does not settle on the optimum but
% on a point where the pulls of the pairs balance at that step size: the
% cost still rises, by less and less (here by about 1e-4 over the last 100
% of 1000 iterations, to 0.9984; 3000 iterations reach 0.9991). More
% iterations then buy little; a smaller kappa settles closer to the optimum
% but more slowly. If the peak of the waveform sits at the amplitude limit,
% the limit, not the method, may be what holds the design back: try a
% longer pulse. For a true optimum in tens of gradient evaluations, give
% RfCostGradient to a quasi-Newton optimiser: examples/design_fminunc.m
% solves this same problem with fminunc.

d = pulse_design_problem();
fprintf('Designing a %g ms pulse of %d samples for %d B1 scales x %d offsets\n', ...
        d.tp * 1e3, d.N, numel(d.sc), numel(d.f));
fprintf('kappa*dt = %g, %d iterations, amplitude limit %g Hz\n', ...
        d.kappa * d.tp / d.N, d.iterations, d.limit);
fprintf('(cost: the mean of cos^2(error/2) for the waveform, 1 when every spin is on target)\n');
% A call keeps nothing but the waveform, so calls of a few iterations each,
% one after another, run the same design as one call of them all.
shown = [1 3 10 30 100 300 900 1000];
shown = shown(shown <= d.iterations);
cost = zeros(size(shown));
rf = d.rf0;
done = 0;
fprintf('  iteration   cost   (OptimizeRf''s progress line)\n');
for k = 1:numel(shown)
  text = evalc(['rf = OptimizeRf(rf, d.tp, d.f, d.sc, d.targets, shown(k) - done, ' ...
                'd.kappa, 1, d.limit, d.mu);']);
  done = shown(k);
  progress = sscanf(text, 'Iteration %*d, cost %f \n');
  cost(k) = RfCostGradient(rf, d.tp, d.f, d.sc, d.targets, d.mu);
  fprintf('  %9d  %.5f  (%.5f)\n', shown(k), cost(k), progress(end));
end
fprintf('Cost gained over the last 100 iterations: %.1e\n', cost(end) - cost(shown == d.iterations - 100));

% The check: SimEnsemble's rotations against the target, pair by pair.
e = design_report(d, {d.rf0, rf}, {'before: hard pulse', 'after: OptimizeRf'});
fprintf('Better on every pair of the grid: %s (by %.1f deg at least)\n', ...
        mat2str(all(e(:, 2) < e(:, 1))), min(e(:, 1) - e(:, 2)));
% The cost is the mean of cos^2(error/2): SimEnsemble's errors give it too.
fprintf('Cost of the result: %.5f from the errors, %.5f from RfCostGradient\n', ...
        mean(cosd(e(:, 2) / 2) .^ 2), cost(end));
fprintf('Peak RF %.0f Hz (limit %g Hz)\n', max(abs(rf)), d.limit);

% Figures: the waveform before and after (magnitude and unwrapped phase),
% and the flip angle that a spin starting along +z reaches and the
% rotation error over B1 scale and offset, before and after.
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
