% Bloch simulation of spins under RF on several transmit channels.
%
%   spinsOut = SimEnsembleMultiTx(spins, pulses)
%   spinsOut = SimEnsembleMultiTx(spinTable, pulses)
%   spinsOut = SimEnsembleMultiTx(..., 'Threads', n, 'Progress', tf, 'Seed', s)
%   spinsOut = SimEnsembleMultiTx(..., 'Motion', m)
%
%   Integrates the Bloch equation in the N equal steps of the pulse for every
%   spin, as SimEnsemble does, with the RF played on C transmit channels at
%   once: each channel has its own RF amplitude and phase, each spin its own
%   complex sensitivity to each channel, and the RF at the spin is the sum of
%   the channels' RF weighted by these sensitivities. In each step the
%   magnetisation turns by -2*pi*|B|*dt about the step's field B (clockwise
%   seen from the tip of B), then relaxes: Mx, My decay by exp(-dt/T2), Mz
%   recovers towards M0 by exp(-dt/T1).
%
%   Input
%     spins   struct array of spins, any shape. The fields are read BY
%             POSITION and must stand first, in this order:
%               r   position [x y z], in the unit of the gradients
%               M   magnetisation [Mx My Mz]; only the real parts are
%                   simulated, imaginary parts come back unchanged
%               cs  chemical-shift offset, Hz
%               T1  longitudinal relaxation time, s (Inf: none)
%               T2  transverse relaxation time, s (Inf: none)
%               M0  equilibrium longitudinal magnetisation (unit of M)
%               B1  transmit sensitivities, at least C values, real or
%                   complex: B1(c) for channel c
%               B0  main-field offset, Hz
%             Further fields (such as RS) may follow and are ignored.
%               v   velocity [vx vy vz], unit of position per second
%                   (optional, found by name wherever it stands; missing:
%                   0): the spin is at r + v*t, t from the start of the
%                   call, and each step takes the spin's position at the
%                   step's middle, which makes the gradients' phase exact
%                   for that path
%     pulses  struct array of C >= 1 elements, one per transmit channel,
%             fields read BY POSITION:
%               tp       total duration, s, of N equal steps; or a 1xN row
%                        of step durations, s, each finite and >= 0 (element
%                        1 only)
%               RFamp    RF amplitude per step, Hz, of this channel; the
%                        column count of element 1's RFamp is N
%               RFphase  RF phase per step, rad, of this channel
%               Gx Gy Gz gradients per step, Hz per unit of position
%                        (element 1 only)
%             Every channel's RFamp and RFphase, and element 1's gradients,
%             hold at least N values; dt = tp/N for a scalar tp. The tp
%             and gradients of the other elements are not used.
%     spinTable  the spins as a double matrix, one column per spin (see
%                Spin table below)
%     Threads, n    option 'Threads': carry the spins on n threads, the
%                   calling one among them (0: every core this process may
%                   run on; default 1: the calling thread alone). M is the
%                   same to the bit for every n.
%     Progress, tf  option 'Progress': once the call has run 2 s, print a
%                   line at most every second with the fraction done and
%                   the time spent and left.
%     Seed, s       option 'Seed': the key of the diffusing spins' random
%                   walk (see Diffusion below), a whole number from 0 to
%                   2^53 - 1, a double or of an integer class; default 0.
%     Motion, m     option 'Motion': rigid motion of the whole object, a
%                   struct with t (1xK sample times, s from the start of
%                   the call, strictly increasing), d (3xK translations,
%                   unit of position) and optionally R (3x3xK rotations
%                   about the origin). The spin at r is at R(t)*r + d(t);
%                   d is linear and R turns at a constant rate (slerp)
%                   between samples, both held outside them. Each step
%                   takes the mean of the moving field over the step, so
%                   the gradients' phase is exact with the RF off. No cost
%                   per spin; see the guide, "Bulk motion".
%
%   Output
%     spinsOut  a copy of spins whose M holds each spin's magnetisation at
%               the end of the pulse; every other field is unchanged.
%               (In Octave, whose MEX interface narrows what it converts,
%               a field read that is complex with every imaginary part 0,
%               a B1 of complex(1, 0) say, comes back real; same value.)
%
%   The field of step k for a spin is
%     Bx + 1i*By = sum over c of B1(c)*RFamp_c(k)*exp(1i*RFphase_c(k)),
%     Bz = cs + x*Gx(k) + y*Gy(k) + z*Gz(k) + B0                   [Hz],
%   with RFamp_c, RFphase_c the waveforms of pulses(c).
%   An empty RFamp (N = 0) returns the spins unchanged.
%
%   Example: two channels in quadrature, each at half the amplitude of a
%   hard 90 degree pulse, sum to a 90 degree pulse of phase pi/4
%     spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', Inf, ...
%                   'T2', Inf, 'M0', 1, 'B1', [1 1i], 'B0', 0);
%     z = zeros(1,100);
%     pulses = struct('tp', 1e-3, 'RFamp', 125*sqrt(2)*ones(1,100), ...
%                     'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', z);
%     pulses(2) = pulses(1);
%     out = SimEnsembleMultiTx(spin, pulses);
%     out.M        % approximately [-0.7071 0.7071 0]
%
%   Diffusion
%     A spin with a diffusion coefficient D > 0 (unit of position squared
%     per second, m^2/s where r is in m; a struct field D found by name
%     wherever it stands, or row 17 of a table) moves after every step of
%     length dt by a Gaussian displacement of variance 2*D*dt along each
%     axis, the next step's field taken where it has moved to. The
%     displacements are drawn from Random123's Philox4x32-10 keyed by
%     'Seed', at the spin's index in the call and the step's, so a call
%     gives the same walk for every thread count and for the same seed
%     again. A spin of D = 0 (or without D) stands still, to the bit. The
%     spins come back with the r they came with, so a call that continues
%     another should take another seed.
%
%   Spin table
%     In place of the struct array, spins may be a double matrix, real or
%     complex, with one column per spin and the fields as rows in their
%     positional order: r (rows 1-3), M (4-6), cs (7), T1 (8), T2 (9),
%     M0 (10), B1 (11), B0 (12), RS (13), v (14-16), D (17), 12 + C rows in all, or
%     15 + C with the velocity v (rows 13+C to 15+C; without them every spin
%     stands still). Each row means what the field of that name means.
%     With C transmit channels B1 takes C rows, 11 to 10+C (one per
%     channel, real or complex), B0 is row 11+C and RS row 12+C; rows 1 to
%     11+C are read. Only the real parts of M act.
%     The result is then a table of the same size whose M rows hold the
%     final magnetisation; every other row is copied. A table costs about
%     100 bytes a spin, a struct element about 4 kB.
%
%   Errors carry identifiers SimEnsembleMultiTx:<reason>, e.g.
%   SimEnsembleMultiTx:tooShort when a spin's B1 holds fewer values than
%   there are channels, SimEnsembleMultiTx:badShape when a spin table has
%   more than two dimensions; the arguments are never changed.
%   A NaN or Inf sample of a waveform (RFamp, RFphase of every channel, Gx,
%   Gy, Gz) is refused as SimEnsembleMultiTx:notFinite, naming the waveform
%   and the sample.
%   Fields up to the largest double (about 1.8e308) give the rotation they
%   define; a step no double can take (a product or sum beyond it, such as
%   x*Gx, the sum of B1*RFamp over channels or cs + B0 + r.G, or a step
%   angle 2*pi*|B|*dt beyond it) is refused as
%   SimEnsembleMultiTx:outOfRange, naming the spin, the field and the step.
%
%   See also SimEnsemble, SimEnsembleComplex, SimEnsembleIdeal.

%!test
%! % Two channels in phase at 125 Hz each act as one channel at 250 Hz: a
%! % 90 degree pulse about x.
%! spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', Inf, 'T2', Inf, ...
%!               'M0', 1, 'B1', [1 1], 'B0', 0);
%! z = zeros(1, 100);
%! pulses = struct('tp', 1e-3, 'RFamp', 125 * ones(1, 100), 'RFphase', z, ...
%!                 'Gx', z, 'Gy', z, 'Gz', z);
%! pulses(2) = pulses(1);
%! assert(SimEnsembleMultiTx(spin, pulses).M, [0 1 0], 1e-12);
%!error id=SimEnsembleMultiTx:tooShort
%! spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', Inf, 'T2', Inf, ...
%!               'M0', 1, 'B1', 1, 'B0', 0);
%! z = zeros(1, 4);
%! pulses = struct('tp', 1e-3, 'RFamp', z, 'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', z);
%! pulses(2) = pulses(1);
%! SimEnsembleMultiTx(spin, pulses);
