% Signal of spin magnetisation precessing freely, RF off, with relaxation.
%
%   [spinsOut, sx, sy] = RecordPrecession(spins, pulse)
%   [spinsOut, sx, sy] = RecordPrecession(spinTable, pulse)
%   [spinsOut, sx, sy] = RecordPrecession(..., 'Threads', n, 'Progress', tf, 'Seed', s)
%   [spinsOut, sx, sy] = RecordPrecession(..., 'Motion', m)
%
%   Lets every spin precess under the pulse's gradients and its chemical
%   shift for the N equal steps of the pulse, with relaxation, and no RF at
%   all: a signal acquisition. At the start of each step it records the sums
%   over all spins of Mx (sx) and of My (sy). Per step, the transverse
%   magnetisation turns by -2*pi*df*dt (clockwise seen from +z, as in the
%   other simulators) with df = cs + x*Gx(k) + y*Gy(k) + z*Gz(k), its
%   magnitude decays by exp(-dt/T2), and Mz recovers towards M0 by
%   exp(-dt/T1). Without rotations it is faster than the simulators that
%   carry spins through an RF pulse.
%
%   Input
%     spins  struct array of spins, any shape. The fields are read BY
%            POSITION and must stand first, in this order:
%              r   position [x y z], in the unit of the gradients
%              M   magnetisation [Mx My Mz]; only the real parts are used,
%                  imaginary parts come back unchanged
%              cs  chemical-shift offset, Hz
%              T1  longitudinal relaxation time, s (Inf: none)
%              T2  transverse relaxation time, s (Inf: none)
%              M0  equilibrium longitudinal magnetisation (unit of M)
%            Further fields (B1, B0, RS) may follow and are ignored: there is
%            no main-field offset here.
%              v   velocity [vx vy vz], unit of position per second
%                  (optional, found by name wherever it stands; missing:
%                  0): the spin is at r + v*t, t from the start of the
%                  call, and each step takes the spin's position at the
%                  step's middle, which makes the gradients' phase exact
%                  for that path
%     pulse  struct, fields read BY POSITION from element 1:
%              tp       total duration, s, of N equal steps; or a 1xN row
%                       of step durations, s, each finite and >= 0
%              RFamp    its column count is N; its values are not used
%              RFphase  not used (but must be present)
%              Gx Gy Gz gradients per step, Hz per unit of position
%            Each gradient holds at least N values; dt = tp/N for a scalar tp.
%     spinTable  the spins as a double matrix, one column per spin (see
%                Spin table below)
%     Threads, n    option 'Threads': carry the spins on n threads, the
%                   calling one among them (0: every core this process may
%                   run on; default 1: the calling thread alone). M is the
%                   same to the bit for every n.
%                   Signals are summed per fixed chunk of spins and the
%                   chunks pairwise, in an order set by the spin and step
%                   counts alone: the same to the bit for every n, one
%                   included.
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
%               the end of the acquisition; every other field is unchanged.
%     sx, sy    real 1 x N rows. sx(k), sy(k) are taken at the START of
%               step k: sx(1) + 1i*sy(1) sums the initial magnetisations,
%               the final magnetisation is in spinsOut only.
%   An empty RFamp (N = 0) gives 1 x 0 rows; spinsOut then keeps Mz, and
%   Mx, My equal the input to rounding (they come back through their
%   magnitude and phase).
%
%   Example: one spin 50 Hz off resonance
%     spin = struct('r', [0 0 0], 'M', [1 0 0], 'cs', 50, 'T1', Inf, ...
%                   'T2', 0.01, 'M0', 1);
%     N = 100; pulse = struct('tp', 0.02, 'RFamp', zeros(1,N), ...
%                   'RFphase', zeros(1,N), 'Gx', zeros(1,N), ...
%                   'Gy', zeros(1,N), 'Gz', zeros(1,N));
%     [out, sx, sy] = RecordPrecession(spin, pulse);
%     t = (0:N-1) * 0.02/N;
%     max(abs(sx + 1i*sy - exp(-2i*pi*50*t - t/0.01)))   % about 1e-15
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
%     M0 (10), B1 (11), B0 (12), RS (13), v (14-16), D (17), 13 rows in all,
%     or 16 with the velocity v, 17 with the diffusion coefficient D
%     (without them every spin stands still). Each row
%     means what the field of that name means.
%     Rows 1-10 (r, M, cs, T1, T2, M0) are read; the others may be left
%     out. Only the real parts of M act.
%     The result is then a table of the same size whose M rows hold the
%     final magnetisation; every other row is copied. A table costs about
%     100 bytes a spin, a struct element about 4 kB.
%
%   Errors carry identifiers RecordPrecession:<reason>, e.g.
%   RecordPrecession:tooFewFields when a spin struct has fewer than six
%   fields, RecordPrecession:badShape when a spin table has more than two
%   dimensions; the arguments are never changed.
%   A NaN or Inf sample of a waveform (Gx, Gy, Gz; RFamp and RFphase are not
%   read) is refused as RecordPrecession:notFinite, naming the waveform and
%   the sample.
%   Fields up to the largest double (about 1.8e308) give the rotation they
%   define; a step no double can take (a product or sum beyond it, such as
%   x*Gx or cs + B0 + r.G, or a phase summed beyond it, or a step angle
%   2*pi*|B|*dt beyond it) is refused as RecordPrecession:outOfRange, naming
%   the spin, the field and the step.
%
%   See also RecordEnsemble, RecordEnsembleUniform, SimEnsemble.

%!test
%! % One spin 50 Hz off resonance with T2 = 10 ms, in closed form.
%! spin = struct('r', [0 0 0], 'M', [1 0 0], 'cs', 50, 'T1', Inf, 'T2', 0.01, 'M0', 1);
%! N = 100; z = zeros(1, N);
%! pulse = struct('tp', 0.02, 'RFamp', z, 'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', z);
%! [out, sx, sy] = RecordPrecession(spin, pulse);
%! t = (0:N - 1) * 0.02 / N;
%! assert(sx + 1i * sy, exp(-2i * pi * 50 * t - t / 0.01), 1e-12);
%!error id=RecordPrecession:nargin RecordPrecession(1)
%!demo
%! % The FID of spins with Lorentzian offsets decays with their spread.
%! n = 400; f = 20 * tan(pi * ((1:n) - 0.5) / n - pi / 2);
%! spins = struct('r', [0 0 0], 'M', [1 0 0], 'cs', num2cell(f), 'T1', Inf, ...
%!                'T2', 0.05, 'M0', 1);
%! N = 500; z = zeros(1, N);
%! pulse = struct('tp', 0.1, 'RFamp', z, 'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', z);
%! [~, sx, sy] = RecordPrecession(spins, pulse);
%! t = (0:N - 1) * 0.1 / N;
%! plot(1e3 * t, hypot(sx, sy) / n, 1e3 * t, exp(-t / 0.05 - 2 * pi * 20 * t), '--');
%! xlabel('t / ms'); ylabel('|signal| / n'); legend('simulated', 'closed form');
