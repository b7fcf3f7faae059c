% RF pulse design with a quasi-Newton optimiser: the design problem of
% examples/design_pulse.m (a 2 ms excitation of 90 degrees about -x for
% every spin over +-250 Hz and +-20% of B1, amplitude at most 3 kHz),
% solved by fminunc on the cost and exact gradient of RfCostGradient, and
% by OptimizeRf's fixed steps for comparison. Prints and plots the cost
% against the gradient evaluations of both, and the flip-angle maps of both
% results, each checked with SimEnsemble.
%
% fminunc knows no bounds. The amplitude limit is kept by optimising
% unbounded u with rf = limit*u./sqrt(1 + |u|.^2), which maps every u into
% the disc |rf| < limit, phase kept, smoothly. Where the optimum presses
% against the limit the map flattens and the optimiser slows; a limit well
% above the peak the design wants, a power penalty (mu), or fmincon with
% bounds (MATLAB's Optimization Toolbox) serve better then.
%
% Needs fminunc: core Octave, or MATLAB's Optimization Toolbox.

if ~exist('fminunc')
  error('design_fminunc:noFminunc', 'this example needs fminunc (MATLAB: Optimization Toolbox)');
end
d = pulse_design_problem();
iterations = 400;   % of fminunc
fprintf('Designing a %g ms pulse of %d samples for %d B1 scales x %d offsets\n', ...
        d.tp * 1e3, d.N, numel(d.sc), numel(d.f));
fprintf('(cost: the mean of cos^2(error/2), 1 when every spin is on target)\n');

% OptimizeRf, one iteration per call: a call keeps nothing but the
% waveform, so this is the run of design_pulse.m, and after every iteration
% the cost of the waveform itself is at hand. An iteration computes every
% pair's gradient once: one gradient evaluation.
rfSteps = d.rf0;
costSteps = zeros(1, d.iterations);
for k = 1:d.iterations
  rfSteps = OptimizeRf(rfSteps, d.tp, d.f, d.sc, d.targets, 1, d.kappa, 0, d.limit, d.mu);
  costSteps(k) = RfCostGradient(rfSteps, d.tp, d.f, d.sc, d.targets, d.mu);
end

% fminunc from the same hard pulse, maximising the cost.
u0 = (d.rf0 / d.limit) ./ sqrt(1 - abs(d.rf0 / d.limit) .^ 2);
options = optimset('GradObj', 'on', 'MaxIter', iterations, 'MaxFunEvals', 10 * iterations, ...
                   'TolFun', 1e-12, 'TolX', 1e-12, 'Display', 'off');
limited_cost('reset');
z = fminunc(@(z) limited_cost(z, d), [real(u0).'; imag(u0).'], options);
rfQuasi = limited_waveform(z, d.limit);
record = limited_cost('record');
% The cost at each gradient evaluation, the best so far: fminunc evaluates
% the gradient at the points it accepts, and tries steps on the cost alone.
costQuasi = record(record(:, 2) == 1, 1).';
bestQuasi = costQuasi;
for k = 2:numel(bestQuasi)
  bestQuasi(k) = max(bestQuasi(k - 1), bestQuasi(k));
end
finalQuasi = RfCostGradient(rfQuasi, d.tp, d.f, d.sc, d.targets, d.mu);

fprintf('\nCost after n gradient evaluations\n%28s %12s %12s\n', 'n', 'OptimizeRf', 'fminunc');
for n = [1 10 30 100 300 1000]
  fprintf('%28d', n);
  for c = {costSteps, bestQuasi}
    if n <= numel(c{1})
      fprintf(' %12.5f', c{1}(n));
    else
      fprintf(' %12s', '');
    end
  end
  fprintf('\n');
end
% Work in spinor tracks per pair: an OptimizeRf iteration and a gradient
% evaluation take two (state and costate), a cost alone takes one.
quasiGradients = numel(costQuasi);
quasiCosts = sum(record(:, 2) == 0);
fprintf('Final cost: OptimizeRf %.5f after %d gradient evaluations (%d spinor tracks per pair)\n', ...
        costSteps(end), d.iterations, 2 * d.iterations);
fprintf('            fminunc    %.5f after %d gradient and %d cost-only evaluations (%d)\n', ...
        finalQuasi, quasiGradients, quasiCosts, 2 * quasiGradients + quasiCosts);
reach = find(bestQuasi >= costSteps(end), 1);
if isempty(reach)
  fprintf('fminunc does not reach the final cost of OptimizeRf here\n');
else
  calls = find(record(:, 2) == 1);
  tracks = 2 * reach + sum(record(1:calls(reach), 2) == 0);
  fprintf('fminunc passes the final cost of OptimizeRf at gradient evaluation %d (%d tracks)\n', ...
          reach, tracks);
end

% The check: SimEnsemble's rotations against the target, pair by pair.
names = {'hard pulse', 'OptimizeRf', 'fminunc'};
e = design_report(d, {d.rf0, rfSteps, rfQuasi}, names);
fprintf('Cost from the errors: OptimizeRf %.5f, fminunc %.5f\n', ...
        mean(cosd(e(:, 2) / 2) .^ 2), mean(cosd(e(:, 3) / 2) .^ 2));
fprintf('Peak RF: OptimizeRf %.0f Hz, fminunc %.0f Hz (limit %g Hz)\n', ...
        max(abs(rfSteps)), max(abs(rfQuasi)), d.limit);

% Figures: convergence, and the flip-angle maps of both designs.
fig = open_figure();
lines = semilogy(1:numel(costSteps), 1 - costSteps, 'b-', 1:numel(bestQuasi), 1 - bestQuasi, 'r-');
set(lines, 'LineWidth', 2);
xlabel('gradient evaluations (OptimizeRf: iterations)');
ylabel('1 - cost');
legend(sprintf('OptimizeRf, kappa*dt = %g', d.kappa * d.tp / d.N), ...
       'fminunc on RfCostGradient', 'Location', 'northeast');
title('Design cost against gradient evaluations');
grid on;
save_figure(fig, 'design_fminunc-cost');

plot_flip_maps(d, {rfSteps, rfQuasi}, {'after OptimizeRf', 'after fminunc'}, 'design_fminunc-flip');
