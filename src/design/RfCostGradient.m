% RF pulse design cost of a waveform and its exact gradient.
%
%   [cost, gradient] = RfCostGradient(rf, tp, f, sc, targets, mu)
%   [cost, gradient] = RfCostGradient(..., 'Threads', n, 'Progress', tf)
%
%   For the waveform as given (nothing is updated), returns the cost that
%   OptimizeRf climbs and its exact gradient with respect to every sample,
%   for use with optimisers that choose their own steps (fminunc, fmincon,
%   L-BFGS). The spins are those of OptimizeRf: every pair of an RF scale
%   factor sc(i) and a frequency offset f(o), seeing in step j the field
%   (sc(i)*real(rf(j)), sc(i)*imag(rf(j)), f(o)) in Hz, with no gradients
%   and no relaxation.
%
%   Input
%     rf       the waveform, RF samples in Hz: real part the x component,
%              imaginary part the y component (a real rf has zero y). Its
%              column count is N; give it as a row.
%     tp       duration of the whole waveform, s; dt = tp/N
%     f        frequency offsets, Hz, all K_f elements (at least one)
%     sc       RF scale factors (B1 scales), dimensionless, all K_s
%              elements (at least one)
%     targets  K_s x K_f cell array: targets{i, o} is the target of scale
%              factor sc(i) at offset f(o), two numbers [a b], the spinor
%              of the rotation [a -conj(b); b conj(a)] the spin should have
%              undergone (see OptimizeRf). A real element has zero
%              imaginary parts.
%     mu       power-penalty weight, 1/Hz. The penalty mu*dt*sum(abs(rf).^2)
%              weighs against a first term between 0 and 1, so mu is
%              meaningful up to the order of 1/(dt*sum(abs(rf).^2)); mu = 0
%              is no penalty at all, whatever the size of rf
%     Threads, n    option 'Threads': carry the pairs on n threads, the
%                   calling one among them (0: every core this process may
%                   run on; default 1: the calling thread alone). cost and
%                   gradient are the same to the bit for every n.
%     Progress, tf  option 'Progress': once the call has run 2 s, print a
%                   line at most every second with the fraction done and
%                   the time spent and left.
%
%   Output
%     cost      the real scalar
%                 J = mean over all K_s*K_f pairs of R^2
%                     - mu * dt * sum(abs(rf).^2)
%               where R = real(conj(alpha)*a + conj(beta)*b) is the real
%               overlap of the pair's final spinor (alpha, beta) with its
%               target [a b]. For targets of unit length the first term lies
%               between 0 and 1, and is 1 when every spin ends on its
%               target; the second is mu times the energy of the waveform
%               (Hz^2 s).
%     gradient  complex 1 x N row: real(gradient(j)) is dJ/d real(rf(j)),
%               imag(gradient(j)) is dJ/d imag(rf(j)), in 1/Hz. It is the
%               derivative of the whole rotation of every step, exact for
%               step angles of any size (not only to first order). It is
%               computed only when asked for: [cost] = RfCostGradient(...)
%               runs one spinor track per pair, [cost, gradient] two.
%
%   With mu = 0, cost is the value OptimizeRf prints for an iteration that
%   starts from rf and leaves it unchanged (a step size kappa of 0):
%   OptimizeRf's printed cost is the mean of R^2 alone, computed while each
%   pair's pass changes the waveform and before its amplitude limit acts, so
%   for kappa > 0 it is not the cost of any waveform: close to that of the
%   waveform entering the iteration for a small kappa, well above it for a
%   large one. OptimizeRf applies its penalty as a pull of every sample
%   towards zero in every pass and prints no penalty term.
%
%   The pairs are independent given the waveform: they are carried several
%   at once in the SIMD lanes of the CPU (8 with AVX-512, 4 with AVX2, 2
%   with SSE2), in fixed chunks of 8 to 1024 pairs (set by the step count
%   alone) shared among the threads. Each chunk sums its pairs' terms in
%   pair order and the chunks' sums are added pairwise in an order set by
%   the pair and step counts alone, so the results do not depend on n; they
%   agree with a sum taken pair after pair to rounding (some 1e-14 of the
%   cost and of the gradient's largest entry). Large designs (many offsets
%   and B1 scales) run here at full speed; OptimizeRf's passes, each on
%   the waveform the one before it left, cannot be threaded.
%
%   To design a waveform, maximise cost (minimise -cost) with the gradient;
%   an amplitude limit L can be kept by optimising unbounded u with
%   rf = L*u./sqrt(1 + abs(u).^2), smooth everywhere (u = 0 included),
%   whose gradient by the chain rule is, with s = 1./sqrt(1 + abs(u).^2),
%   dJ/du = L*s.*(gradient - s.^2.*real(conj(gradient).*u).*u), or by
%   bounds on real and imaginary parts where the optimiser takes them.
%
%   Example: cost and gradient of a hard pulse for +-10% of B1 over
%   +-200 Hz, and a check of one component by central differences
%     N = 100; tp = 1e-3; f = -200:100:200; sc = [0.9 1 1.1];
%     targets = repmat({[1 1i] / sqrt(2)}, numel(sc), numel(f));
%     rf = 250 * ones(1, N);
%     [J, g] = RfCostGradient(rf, tp, f, sc, targets, 0);
%     h = 1e-3; e = zeros(1, N); e(10) = h;
%     fd = (RfCostGradient(rf + e, tp, f, sc, targets, 0) - ...
%           RfCostGradient(rf - e, tp, f, sc, targets, 0)) / (2 * h);
%     [real(g(10)) fd]
%
%   Errors carry identifiers RfCostGradient:<reason>, the same reasons as
%   OptimizeRf for the same arguments: nargin (not six arguments, or an
%   option without its value), nargout (more than two results), badOption
%   (an unknown option, or 'Threads' not a whole number from 0,
%   'Progress' not true or false), notDouble, tooShort (an empty f or sc, an
%   element of targets with fewer than two numbers), notCell, badShape
%   (targets not K_s x K_f), notFinite (a NaN or Inf sample of the
%   waveform, named in the message); and, in place of a cost or gradient
%   beyond the largest double (about 1.8e308), notFinite (the penalty or a
%   gradient entry overflows: the message gives mu and dt) or outOfRange
%   (a field sc*rf or a step angle 2*pi*|B|*dt overflows: the message names
%   the scale factor, the offset and the sample).
%
%   See also OptimizeRf, SimEnsemble.

%!test
%! % The gradient against central differences of the cost, at step angles of
%! % about 1.5 rad, real and imaginary parts.
%! rf = [2000 -1500i 800+900i 1200 -600 1700i];
%! f = [-200 300]; sc = [0.9 1.1];
%! targets = {[0.6 0.8i], [1 1i] / sqrt(2); [0 1], [0.8 -0.6]};
%! [J, g] = RfCostGradient(rf, 1e-3, f, sc, targets, 1e-6);
%! h = 1e-3;
%! for j = 1:numel(rf)
%!   e = zeros(size(rf)); e(j) = h;
%!   fd = (RfCostGradient(rf + e, 1e-3, f, sc, targets, 1e-6) - ...
%!         RfCostGradient(rf - e, 1e-3, f, sc, targets, 1e-6)) / (2 * h) + ...
%!        1i * (RfCostGradient(rf + 1i * e, 1e-3, f, sc, targets, 1e-6) - ...
%!              RfCostGradient(rf - 1i * e, 1e-3, f, sc, targets, 1e-6)) / (2 * h);
%!   assert(abs(g(j) - fd) < 1e-6 * max(abs(g)));
%! end
%!test
%! % A hard pulse of 250 Hz for 1 ms ends on [1 1i]/sqrt(2): cost 1, and R^2
%! % is at its maximum, so the gradient is the penalty's alone.
%! rf = 250 * ones(1, 10);
%! [J, g] = RfCostGradient(rf, 1e-3, 0, 1, {[1 1i] / sqrt(2)}, 2e-6);
%! assert(J, 1 - 2e-6 * 1e-4 * sum(rf .^ 2), 1e-12);
%! assert(g, -2 * 2e-6 * 1e-4 * rf, 1e-12);
%!test
%! % The gradient through the amplitude map rf = L*u./sqrt(1 + |u|.^2)
%! % against central differences in u, u = 0 included.
%! L = 3000; u = [0, 0.4 - 0.2i, -1.5i, 2 + 1i];
%! f = [-100 150]; sc = [0.9 1.1]; targets = repmat({[1 1i] / sqrt(2)}, 2, 2);
%! J = @(u) RfCostGradient(L * u ./ sqrt(1 + abs(u) .^ 2), 1e-3, f, sc, targets, 0);
%! [~, g] = RfCostGradient(L * u ./ sqrt(1 + abs(u) .^ 2), 1e-3, f, sc, targets, 0);
%! s = 1 ./ sqrt(1 + abs(u) .^ 2);
%! gu = L * s .* (g - s .^ 2 .* real(conj(g) .* u) .* u);
%! h = 1e-6;
%! for j = 1:numel(u)
%!   e = zeros(size(u)); e(j) = h;
%!   fd = (J(u + e) - J(u - e) + 1i * (J(u + 1i * e) - J(u - 1i * e))) / (2 * h);
%!   assert(abs(gu(j) - fd) < 1e-6 * max(abs(gu)));
%! end
%!test
%! % The same bits on any number of threads.
%! rf = 300 * exp(1i * (1:400) / 50); f = -300:20:300; sc = [0.8 1 1.2];
%! targets = repmat({[1 1i] / sqrt(2)}, numel(sc), numel(f));
%! [J1, g1] = RfCostGradient(rf, 1e-3, f, sc, targets, 1e-6);
%! [J3, g3] = RfCostGradient(rf, 1e-3, f, sc, targets, 1e-6, 'Threads', 3);
%! assert(J3 == J1 && isequal(g3, g1));
%!error id=RfCostGradient:nargin RfCostGradient(1)
%!error id=RfCostGradient:badOption RfCostGradient(1, 1e-3, 0, 1, {[1 0]}, 0, 'Threads', -1)
%!error id=RfCostGradient:notCell RfCostGradient(1, 1e-3, 0, 1, [1 0], 0)
