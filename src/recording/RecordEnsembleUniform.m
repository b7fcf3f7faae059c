% Bloch simulation recording the signal of spins sharing T1, T2, M0.
%
%   [spinsOut, signal] = RecordEnsembleUniform(spins, pulse, T1, T2, M0)
%   [spinsOut, signal] = RecordEnsembleUniform(spinTable, pulse, T1, T2, M0)
%   [spinsOut, signal] = RecordEnsembleUniform(..., 'Receive', S)
%   [spinsOut, signal] = RecordEnsembleUniform(..., 'Threads', n, 'Progress', tf, 'Seed', s)
%   [spinsOut, signal] = RecordEnsembleUniform(..., 'Motion', m)
%
%   Integrates the Bloch equation in the N equal steps of the pulse for every
%   spin: in each step the magnetisation turns by -2*pi*|B|*dt about the
%   step's field B (clockwise seen from the tip of B), then relaxes with the
%   T1, T2 and M0 given as arguments, the same for every spin. After each
%   step it records the sum over all spins of Mx + 1i*My.
%
%   Input
%     spins  struct array of spins, any shape. Three fields are read BY
%            NAME, in any order; all others (the spins' own T1, T2, M0, B1,
%            B0, RS included) are ignored:
%              r   position [x y z], in the unit of the gradients
%              M   magnetisation [Mx My Mz]; only the real parts are
%                  simulated, imaginary parts come back unchanged
%              cs  chemical-shift offset, Hz
%              v   velocity [vx vy vz], unit of position per second
%                  (optional, found by name wherever it stands; missing:
%                  0): the spin is at r + v*t, t from the start of the
%                  call, and each step takes the spin's position at the
%                  step's middle, which makes the gradients' phase exact
%                  for that path
%     pulse  struct, fields read BY NAME from element 1:
%              tp       total duration, s, of N equal steps; or a 1xN row
%                       of step durations, s, each finite and >= 0
%              RFamp    RF amplitude per step, Hz; its column count is N
%              RFphase  RF phase per step, rad
%              Gx Gy Gz gradients per step, Hz per unit of position
%            Each waveform holds at least N values; dt = tp/N for a scalar tp.
%            A 1 x C struct array (C > 1) plays C transmit channels, as for
%            SimEnsembleMultiTx (element c channel c's RFamp and RFphase,
%            element 1 the steps and gradients): the spins' B1 field (C
%            complex values, value c the sensitivity to channel c) is then
%            read, and each spin sees the sum over channels of
%            B1(c)*RFamp_c*exp(1i*RFphase_c) in place of the RF.
%     T1     longitudinal relaxation time of all spins, s (Inf: none)
%     T2     transverse relaxation time of all spins, s (Inf: none)
%     M0     equilibrium longitudinal magnetisation of all spins
%            (the real part of the first value of each is used)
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
%     Receive, S    option 'Receive': C receive coils. S is a C x Nspins
%                   double matrix, real or complex, every value finite;
%                   S(c, j) is spin j's sensitivity to coil c, the spins
%                   counted in the order of the argument.
%
%   Output
%     spinsOut  a copy of spins whose M holds each spin's magnetisation at
%               the end of the pulse; every other field is unchanged.
%     signal    complex 1 x N row. signal(k) is taken AFTER step k, that is
%               after k steps counted from 1: the initial magnetisation is
%               in no element, and signal(N) sums the final Mx + 1i*My.
%               Octave turns a complex result whose imaginary parts are
%               all zero (an empty signal, say) into a real one.
%               With 'Receive', S: a complex C x N matrix, one row per coil,
%               signal(c, k) the sum over spins j of S(c, j)*(Mx + 1i*My)
%               after step k. S = ones(1, Nspins) gives the very bits of
%               the call without the option. Each spin's M is the same as
%               without coils, and the signal the same for every n of
%               'Threads'. The rows take 16*C*N bytes.
%
%   The field of step k for a spin is, with the RF unscaled and no B0,
%     B = (RFamp(k)*cos(RFphase(k)), RFamp(k)*sin(RFphase(k)),
%          cs + x*Gx(k) + y*Gy(k) + z*Gz(k))                [Hz].
%   An empty RFamp (N = 0) gives a 1 x 0 signal and the spins unchanged.
%
%   Example: the free-induction signal of one spin 50 Hz off resonance
%     spin = struct('r', [0 0 0], 'M', [1 0 0], 'cs', 50);
%     N = 100; pulse = struct('tp', 0.02, 'RFamp', zeros(1,N), ...
%                   'RFphase', zeros(1,N), 'Gx', zeros(1,N), ...
%                   'Gy', zeros(1,N), 'Gz', zeros(1,N));
%     [out, s] = RecordEnsembleUniform(spin, pulse, Inf, 0.01, 1);
%     t = (1:N) * 0.02/N;                       % after each step
%     max(abs(s - exp(-2i*pi*50*t - t/0.01)))     % about 1e-15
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
%     Rows 1-7 (r, M, cs) are read; the others may be left out (for C
%     transmit channels, B1 in rows 11 .. 10 + C is read too). Only the
%     real parts of M act.
%     The result is then a table of the same size whose M rows hold the
%     final magnetisation; every other row is copied. A table costs about
%     100 bytes a spin, a struct element about 4 kB.
%
%   Errors carry identifiers RecordEnsembleUniform:<reason>, e.g.
%   RecordEnsembleUniform:nargin when fewer than five arguments are given,
%   RecordEnsembleUniform:badShape when a spin table has more than two
%   dimensions; the arguments are never changed. A bad S is refused
%   naming the option's argument: RecordEnsembleUniform:notDouble,
%   RecordEnsembleUniform:badShape (not C x Nspins with C >= 1),
%   RecordEnsembleUniform:notFinite (naming the coil and the spin).
%   A NaN or Inf sample of a waveform (RFamp, RFphase, Gx, Gy, Gz) is
%   refused as RecordEnsembleUniform:notFinite, naming the waveform and the
%   sample.
%   Fields up to the largest double (about 1.8e308) give the rotation they
%   define; a step no double can take (a product or sum beyond it, such as
%   x*Gx or cs + r.G, or a step angle 2*pi*|B|*dt beyond it) is refused as
%   RecordEnsembleUniform:outOfRange, naming the spin, the field and the
%   step.
%
%   See also RecordEnsemble, RecordPrecession, SimEnsemble.

%!test
%! % The signal after step k, all spins sharing T2: exp(-2i*pi*f*t - t/T2)
%! % summed over two spins at +-f is 2*cos(2*pi*f*t)*exp(-t/T2).
%! spin = struct('r', [0 0 0], 'M', [1 0 0], 'cs', 40, 'T1', Inf, 'T2', Inf, ...
%!               'M0', 1, 'B1', 1, 'B0', 0);
%! spins = [spin, spin]; spins(2).cs = -40;
%! N = 50; tp = 5e-3; z = zeros(1, N);
%! pulse = struct('tp', tp, 'RFamp', z, 'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', z);
%! [~, signal] = RecordEnsembleUniform(spins, pulse, 1, 0.01, 1);
%! t = (1:N) * tp / N;
%! assert(real(signal), 2 * cos(2 * pi * 40 * t) .* exp(-t / 0.01), 1e-12);
%! assert(imag(signal), zeros(1, N), 1e-12);
%!test
%! % Two coils, one spin: each row is the spin's signal times its
%! % sensitivity to that coil.
%! spin = struct('r', [0 0 0], 'M', [1 0 0], 'cs', 40);
%! N = 20; tp = 2e-3; z = zeros(1, N);
%! pulse = struct('tp', tp, 'RFamp', z, 'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', z);
%! [~, one] = RecordEnsembleUniform(spin, pulse, Inf, 0.01, 1);
%! [~, two] = RecordEnsembleUniform(spin, pulse, Inf, 0.01, 1, 'Receive', [2; 1i]);
%! assert(two, [2; 1i] * one, 1e-15);
%!error id=RecordEnsembleUniform:nargin RecordEnsembleUniform(1, 2)
