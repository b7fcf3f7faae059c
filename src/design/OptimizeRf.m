% RF pulse design: improve an RF waveform so that spins reach target rotations.
%
%   rf = OptimizeRf(rf0, tp, f, sc, targets, iterations, kappa, report, limit, mu)
%
%   Designs an RF waveform by gradient steps on spinors for a grid of spins:
%   every pair of an RF scale factor sc(i) and a frequency offset f(o). Each
%   spin sees, in step j, the field (sc(i)*real(rf(j)), sc(i)*imag(rf(j)),
%   f(o)) in Hz, with no gradients and no relaxation, and should end the
%   waveform on its target rotation, given as a spinor (Cayley-Klein pair).
%
%   Input
%     rf0         starting waveform, RF samples in Hz: real part the x
%                 component, imaginary part the y component (a real rf0
%                 has zero y). Its column count is N; give it as a row.
%     tp          duration of the whole waveform, s; dt = tp/N
%     f           frequency offsets, Hz, all K_f elements (at least one)
%     sc          RF scale factors (B1 scales), dimensionless, all K_s
%                 elements (at least one)
%     targets     K_s x K_f cell array: targets{i, o} is the target of scale
%                 factor sc(i) at offset f(o), two numbers [a b], the
%                 spinor (alpha, beta) of the rotation the spin should
%                 have undergone, whose matrix is [a -conj(b); b conj(a)].
%                 A real element has zero imaginary parts.
%     iterations  number of iterations, truncated towards zero; at least
%                 one iteration always runs
%     kappa       step size of the gradient steps
%     report      truncated towards zero; non-zero prints one line per
%                 iteration
%     limit       amplitude limit, Hz (0 or more): after every iteration a
%                 sample of magnitude above it is scaled down to it, its
%                 phase kept
%     mu          power-penalty weight: each pass pulls every sample towards
%                 zero by the fraction 2*kappa*dt*mu, meaningful from 0 to 1
%                 (beyond 1 a pass turns the sample over, beyond 2 the
%                 samples grow with every pass)
%
%   Output
%     rf          complex 1 x N row, the waveform after the last iteration,
%                 in the units of rf0 (Octave shows it as real when every
%                 imaginary part is zero). rf0 itself is not changed.
%
%   In each iteration one gradient pass runs for every pair, scale factors
%   outer and offsets inner, each pass on the waveform as the previous one
%   left it; then the amplitude limit acts. With report set, it prints
%     Iteration 1, cost 0.83215
%   where cost is the mean over all pairs of R^2, R = real(conj(alpha)*a +
%   conj(beta)*b) the real overlap between the spin's final spinor
%   (alpha, beta) and its target [a b], computed as each pass found the
%   waveform, before the amplitude limit acts. For targets of unit length it
%   lies between 0 and 1; a spin that ends exactly on its target contributes
%   1. With positive scale factors and a positive kappa the passes climb the
%   gradient of R^2, so the cost rises as the waveform approaches the
%   targets. The printed cost runs ahead of the cost of the waveform itself
%   (RfCostGradient gives that), far ahead when kappa is too large or the
%   limit cuts samples down. kappa*dt of the order of 10 to 100 makes good
%   progress; where the waveform's cost falls or swings from one iteration
%   to the next, halve kappa (examples/design_pulse.m: 50 climbs steadily,
%   200 falls for tens of iterations).
%   A pass moves each sample by at most about kappa*dt Hz besides the pull,
%   so kappa*dt far beyond the waveform's own amplitudes only throws it
%   about. A waveform that the passes take beyond the largest double (about
%   1.8e308), through kappa*dt, 2*kappa*dt*mu or tp far outside these
%   ranges, is refused (notFinite, naming the iteration, the sample and
%   kappa*dt and 2*kappa*dt*mu), as is a given waveform whose field
%   sc*rf or step angle 2*pi*|B|*dt is beyond it (outOfRange, naming the
%   scale factor, the offset and the sample); no NaN is returned.
%
%   The passes run one after another on the calling thread: each pass
%   starts from the waveform as the pass before it left it, so pair
%   (i, o + 1) cannot begin before pair (i, o) has ended, and this order is
%   part of what OptimizeRf computes (its result depends on it). It cannot
%   be split over threads or SIMD lanes without becoming another method.
%   For large designs (many offsets and B1 scales) use
%   RfCostGradient with a quasi-Newton optimiser: its pairs are independent
%   given the waveform, carried in SIMD lanes and over threads
%   ('Threads', n), the same to the bit for every n.
%
%   A rotation by angle phi about the axis n is the spinor
%     [cos(phi/2) - 1i*n(3)*sin(phi/2), (n(2) - 1i*n(1))*sin(phi/2)]
%   in the sense of the other functions of this toolbox (a field turns the
%   magnetisation by -2*pi*|B|*dt about itself, clockwise seen from its
%   tip): 90 degrees about -x, which tips +z to +y, is [1 1i]/sqrt(2), the
%   spinor a hard pulse of 250 Hz for 1 ms produces.
%
%   Example: a 90 degree excitation robust to +-10% of B1 over +-200 Hz,
%   from a hard pulse (the cost rises from 0.85 to some 0.97)
%     N = 100; tp = 1e-3; f = -200:100:200; sc = [0.9 1 1.1];
%     targets = repmat({[1 1i] / sqrt(2)}, numel(sc), numel(f));
%     rf0 = 250 * ones(1, N);
%     rf = OptimizeRf(rf0, tp, f, sc, targets, 100, 100 * N / tp, 1, 1000, 0);
%     plot(1:N, real(rf), 1:N, imag(rf))
%
%   Errors carry identifiers OptimizeRf:<reason>: nargin (not ten
%   arguments), notDouble, tooShort (an empty f or sc, an element of
%   targets with fewer than two numbers), notCell, badShape (targets not
%   K_s x K_f), notFinite (iterations or report not finite, a NaN or Inf
%   sample of the waveform, named in the message, or a waveform the
%   passes take beyond the double range), outOfRange (a negative limit; a
%   field or step angle beyond the double range).
%
%   See also RfCostGradient, SimEnsemble.

%!test
%! % A zero waveform whose only target is orthogonal to where it ends gets no
%! % gradient: it stays zero, and the cost printed is 0.
%! rf = zeros(1, 20);
%! out = evalc('rf = OptimizeRf(rf, 1e-3, 0, 1, {[0 1]}, 2, 1e4, 1, 1000, 0);');
%! assert(rf, zeros(1, 20));
%! assert(out, sprintf('Iteration 1, cost 0.00000 \nIteration 2, cost 0.00000 \n'));
%!test
%! % The amplitude limit keeps each sample's phase; a limit of 0 zeroes them.
%! rf0 = 400 * exp(1i * (1:30) / 5);
%! rf = OptimizeRf(rf0, 1e-3, [-100 0 100], 1, repmat({[1 1i] / sqrt(2)}, 1, 3), ...
%!                 3, 1e4, 0, 300, 0);
%! assert(max(abs(rf)) <= 300 * (1 + 1e-15));
%! assert(OptimizeRf(rf0, 1e-3, 0, 1, {[1 0]}, 1, 1e4, 0, 0, 0), zeros(1, 30));
%!error id=OptimizeRf:nargin OptimizeRf(1)
