% Bloch simulation of spins through RF, recording the receive signal.
%
%   [spinsOut, signal] = RecordEnsemble(spins, pulse)
%   [spinsOut, signal] = RecordEnsemble(spinTable, pulse)
%   [spinsOut, signal] = RecordEnsemble(..., 'Receive', S)
%   [spinsOut, signal] = RecordEnsemble(..., 'Threads', n, 'Progress', tf, 'Seed', s)
%   [spinsOut, signal] = RecordEnsemble(..., 'Motion', m)
%
%   Integrates the Bloch equation in the N equal steps of the pulse for every
%   spin, exactly as SimEnsemble does: in each step the magnetisation turns by
%   -2*pi*|B|*dt about the step's field B (clockwise seen from the tip of B),
%   then relaxes. Before each step it records the signal a receive coil sees:
%   the sum over all spins of RS*(Mx + 1i*My).
%
%   Input
%     spins  struct array of spins, any shape. Fields are read BY NAME, in
%            any order; other fields are ignored:
%              r   position [x y z], in the unit of the gradients
%              M   magnetisation [Mx My Mz], real or complex. A complex M is
%                  carried as two vectors (real and imaginary parts) through
%                  the same steps; both relax towards M0.
%              cs  chemical-shift offset, Hz
%              T1  longitudinal relaxation time, s (Inf: none)
%              T2  transverse relaxation time, s (Inf: none)
%              M0  equilibrium longitudinal magnetisation (unit of M)
%              B1  transmit sensitivity, a real scale on the RF (the real
%                  part of its first value; a phase of B1 is not applied);
%                  for a pulse of C channels, C complex values, value c the
%                  sensitivity to channel c (as for SimEnsembleMultiTx)
%              B0  main-field offset, Hz
%              RS  receive sensitivity, a real weight (real part used)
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
%            SimEnsembleMultiTx: element c holds channel c's RFamp and
%            RFphase, element 1 the steps and gradients; each spin sees
%            the sum over channels of B1(c)*RFamp_c*exp(1i*RFphase_c)
%            (ReadPulseq gives such an array for a file with RF shims).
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
%     Receive, S    option 'Receive': C receive coils in place of RS. S is
%                   a C x Nspins double matrix, real or complex, every value
%                   finite; S(c, j) is spin j's sensitivity to coil c, the
%                   spins counted in the order of the argument (struct
%                   elements or table columns). RS is then not read.
%
%   Output
%     spinsOut  a copy of spins whose M holds each spin's magnetisation at
%               the end of the pulse (complex where M was complex); every
%               other field is unchanged.
%     signal    complex 1 x N row. signal(k) is taken at the START of step
%               k, before that step turns and relaxes the spins: signal(1)
%               is the weighted sum of the initial magnetisations, and the
%               final magnetisation is in spinsOut only. For a complex M,
%               Mx and My are complex: the spin adds RS*(real(Mx) -
%               imag(My)) + 1i*RS*(real(My) + imag(Mx)).
%               Octave turns a complex result whose imaginary parts are
%               all zero (an empty signal, say) into a real one.
%               With 'Receive', S: a complex C x N matrix, one row per coil,
%               signal(c, k) the sum over spins j of S(c, j)*(Mx + 1i*My)
%               at the start of step k. One coil of real sensitivities
%               (C = 1, S real) gives the very bits of the call without the
%               option whose spins have RS = S. Each spin's M is the same
%               as without coils; the spins of each chunk are summed in an
%               order fixed by the chunk, the same for every n of 'Threads'.
%               The rows take 16*C*N bytes; 8 coils cost about 1.5 to 2
%               times one.
%
%   The field of step k for a spin is
%     B = (B1*RFamp(k)*cos(RFphase(k)), B1*RFamp(k)*sin(RFphase(k)),
%          cs + x*Gx(k) + y*Gy(k) + z*Gz(k) + B0)          [Hz].
%   For C channels, B1*RFamp(k)*exp(1i*RFphase(k)) is that sum; the spins
%   then end as SimEnsembleMultiTx's, to the bit.
%   An empty RFamp (N = 0) gives a 1 x 0 signal and the spins unchanged.
%
%   Example: the free-induction signal of one spin 50 Hz off resonance
%     spin = struct('r', [0 0 0], 'M', [1 0 0], 'cs', 50, 'T1', Inf, ...
%                   'T2', 0.01, 'M0', 1, 'B1', 1, 'B0', 0, 'RS', 1);
%     N = 100; pulse = struct('tp', 0.02, 'RFamp', zeros(1,N), ...
%                   'RFphase', zeros(1,N), 'Gx', zeros(1,N), ...
%                   'Gy', zeros(1,N), 'Gz', zeros(1,N));
%     [out, s] = RecordEnsemble(spin, pulse);
%     t = (0:N-1) * 0.02/N;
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
%     All 13 rows are read; for C transmit channels, 12 + C rows, B1 in
%     rows 11 .. 10 + C, B0 and RS after them. Complex rows 4-6 carry an imaginary M (a spin
%     whose imaginary parts there are all zero counts as real); B1 and RS
%     act through their real parts.
%     The result is then a table of the same size whose M rows hold the
%     final magnetisation; every other row is copied. A table costs about
%     100 bytes a spin, a struct element about 4 kB.
%
%   Errors carry identifiers RecordEnsemble:<reason>, e.g.
%   RecordEnsemble:missingField when a spin has no RS field,
%   RecordEnsemble:badShape when a spin table has more than two dimensions;
%   the arguments are never changed. A bad S is refused naming the
%   option's argument: RecordEnsemble:notDouble (not a full double array),
%   RecordEnsemble:badShape (not C x Nspins with C >= 1),
%   RecordEnsemble:notFinite (a NaN or Inf, naming the coil and the spin).
%   A NaN or Inf sample of a waveform (RFamp, RFphase, Gx, Gy, Gz) is
%   refused as RecordEnsemble:notFinite, naming the waveform and the sample.
%   Fields up to the largest double (about 1.8e308) give the rotation they
%   define; a step no double can take (a product or sum beyond it, such as
%   x*Gx, B1*RFamp or cs + B0 + r.G, or a step angle 2*pi*|B|*dt beyond it)
%   is refused as RecordEnsemble:outOfRange, naming the spin, the field and
%   the step.
%
%   See also SimEnsemble, RecordEnsembleUniform, RecordPrecession.

%!test
%! % Free precession 40 Hz off resonance: the signal before step k is
%! % RS * exp(-2i*pi*f*(k-1)*dt), and the spins end as SimEnsemble's.
%! spin = struct('r', [0 0 0], 'M', [1 0 0], 'cs', 40, 'T1', Inf, 'T2', Inf, ...
%!               'M0', 1, 'B1', 1, 'B0', 0, 'RS', 0.5);
%! N = 50; tp = 5e-3; z = zeros(1, N);
%! pulse = struct('tp', tp, 'RFamp', z, 'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', z);
%! [out, signal] = RecordEnsemble(spin, pulse);
%! t = (0:N - 1) * tp / N;
%! assert(signal, 0.5 * exp(-2i * pi * 40 * t), 1e-12);
%! assert(out.M, SimEnsemble(spin, pulse).M);
%!test
%! % The same spins as a table, on three threads: M and the signal to the bit.
%! n = 5000; N = 400; z = zeros(1, N);   % 14 chunks of 384 spins
%! T = [zeros(2, n); linspace(-1, 1, n); ones(1, n); zeros(2, n); 100 * rand(1, n); ...
%!      ones(1, n); 0.1 * ones(1, n); ones(1, n); ones(1, n); zeros(1, n); ones(1, n)];
%! pulse = struct('tp', 1e-3, 'RFamp', 100 + z, 'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', 50 + z);
%! [out1, signal1] = RecordEnsemble(T, pulse);
%! [out3, signal3] = RecordEnsemble(T, pulse, 'Threads', 3);
%! assert(isequal(out3, out1));
%! assert(isequal(signal3, signal1));
%!test
%! % Two coils: each row is that coil's sensitivity-weighted sum of the
%! % spins' transverse magnetisation, here before any step.
%! spins = struct('r', {[0 0 0], [1 0 0]}, 'M', {[1 0 0], [0 1 0]}, 'cs', 0, ...
%!                'T1', Inf, 'T2', Inf, 'M0', 1, 'B1', 1, 'B0', 0, 'RS', 1);
%! z = zeros(1, 3);
%! pulse = struct('tp', 1e-3, 'RFamp', z, 'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', z);
%! S = [1, 1i; 0.5, -2];
%! [~, signal] = RecordEnsemble(spins, pulse, 'Receive', S);
%! assert(size(signal), [2 3]);
%! assert(signal(:, 1), S * [1; 1i], 1e-15);
%!error id=RecordEnsemble:badShape RecordEnsemble(struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', 1, 'T2', 1, 'M0', 1, 'B1', 1, 'B0', 0), struct('tp', 1, 'RFamp', 0, 'RFphase', 0, 'Gx', 0, 'Gy', 0, 'Gz', 0), 'Receive', [1 2])
%!error id=RecordEnsemble:nargin RecordEnsemble(1)
