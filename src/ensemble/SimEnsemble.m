% Bloch simulation of spin magnetisation (magnetization) through an RF pulse.
%
%   spinsOut = SimEnsemble(spins, pulse)
%   spinsOut = SimEnsemble(spinTable, pulse)
%   spinsOut = SimEnsemble(..., 'Threads', n, 'Progress', tf, 'Seed', s)
%   spinsOut = SimEnsemble(..., 'Motion', m)
%
%   Integrates the Bloch equation in the N equal steps of the pulse for every
%   spin. In each step the magnetisation turns by -2*pi*|B|*dt about the
%   step's field B (clockwise seen from the tip of B), then relaxes:
%   Mx, My decay by exp(-dt/T2), Mz recovers towards M0 by exp(-dt/T1).
%
%   Input
%     spins  struct array of spins, any shape. The fields are read BY
%            POSITION and must stand first, in this order:
%              r   position [x y z], in the unit of the gradients
%              M   magnetisation [Mx My Mz]; only the real parts are
%                  simulated, imaginary parts come back unchanged
%              cs  chemical-shift offset, Hz
%              T1  longitudinal relaxation time, s (Inf: none)
%              T2  transverse relaxation time, s (Inf: none)
%              M0  equilibrium longitudinal magnetisation (unit of M)
%              B1  transmit sensitivity, a real scale on the RF (the real
%                  part of its first value is used)
%              B0  main-field offset, Hz
%            Further fields (such as RS) may follow and are ignored.
%              v   velocity [vx vy vz], unit of position per second
%                  (optional, found by name wherever it stands; missing:
%                  0): the spin is at r + v*t, t from the start of the
%                  call, and each step takes the spin's position at the
%                  step's middle, which makes the gradients' phase exact
%                  for that path
%     pulse  struct, fields read BY POSITION from element 1:
%              tp       total duration, s, of N equal steps; or a 1xN row
%                       of step durations, s, each finite and >= 0
%              RFamp    RF amplitude per step, Hz; its column count is N
%              RFphase  RF phase per step, rad
%              Gx Gy Gz gradients per step, Hz per unit of position
%            Each waveform holds at least N values; dt = tp/N for a scalar tp.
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
%     B = (B1*RFamp(k)*cos(RFphase(k)), B1*RFamp(k)*sin(RFphase(k)),
%          cs + x*Gx(k) + y*Gy(k) + z*Gz(k) + B0)          [Hz].
%   An empty RFamp (N = 0) returns the spins unchanged.
%
%   Example: a hard 90 degree pulse (250 Hz for 1 ms) about x
%     spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', Inf, ...
%                   'T2', Inf, 'M0', 1, 'B1', 1, 'B0', 0);
%     pulse = struct('tp', 1e-3, 'RFamp', 250*ones(1,100), ...
%                    'RFphase', zeros(1,100), 'Gx', zeros(1,100), ...
%                    'Gy', zeros(1,100), 'Gz', zeros(1,100));
%     out = SimEnsemble(spin, pulse);
%     out.M        % approximately [0 1 0]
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
%     Rows 1-12 are read (RS is not); only the real parts act, and the
%     imaginary parts of a complex table come back unchanged.
%     The result is then a table of the same size whose M rows hold the
%     final magnetisation; every other row is copied. A table costs about
%     100 bytes a spin, a struct element about 4 kB.
%
%   Errors carry identifiers SimEnsemble:<reason>, e.g. SimEnsemble:tooShort
%   when a field or waveform holds too few values, SimEnsemble:badShape when
%   a spin table has more than two dimensions; the arguments are never
%   changed.
%   A NaN or Inf sample of a waveform (RFamp, RFphase, Gx, Gy, Gz) is
%   refused as SimEnsemble:notFinite, naming the waveform and the sample.
%   Fields up to the largest double (about 1.8e308) give the rotation they
%   define; a step no double can take (a product or sum beyond it, such as
%   x*Gx, B1*RFamp or cs + B0 + r.G, or a step angle 2*pi*|B|*dt beyond it)
%   is refused as SimEnsemble:outOfRange, naming the spin, the field and the
%   step.
%
%   See also SimEnsembleComplex, SimEnsembleIdeal, RecordEnsemble.

%!shared spin, pulse
%! spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', Inf, 'T2', Inf, ...
%!               'M0', 1, 'B1', 1, 'B0', 0, 'RS', 1);
%! z = zeros(1, 100);
%! pulse = struct('tp', 1e-3, 'RFamp', 250 * ones(1, 100), 'RFphase', z, ...
%!                'Gx', z, 'Gy', z, 'Gz', z);
%!test
%! % 250 Hz for 1 ms turns +z by 90 degrees about x, to +y; B1 = 2 makes it 180.
%! spins = [spin, spin];
%! spins(2).B1 = 2;
%! out = SimEnsemble(spins, pulse);
%! assert(out(1).M, [0 1 0], 1e-12);
%! assert(out(2).M, [0 0 -1], 1e-12);
%!test
%! % Free precession 100 Hz off resonance, with relaxation, in closed form:
%! % Mx + i*My turns as exp(-2i*pi*f*t) and decays by exp(-t/T2).
%! s = spin;
%! s.M = [1 0 0]; s.cs = 100; s.T1 = 0.5; s.T2 = 0.01;
%! p = pulse;
%! p.tp = 2e-3; p.RFamp(:) = 0;
%! out = SimEnsemble(s, p);
%! phi = 2 * pi * 100 * p.tp;
%! E2 = exp(-p.tp / s.T2);
%! assert(out.M, [E2 * cos(phi), -E2 * sin(phi), 1 - exp(-p.tp / s.T1)], 1e-12);
%!test
%! % A gradient is an offset proportional to position: x*Gx equals cs.
%! s = spin; s.M = [1 0 0]; s.r = [0.02 0 0];
%! p = pulse; p.RFamp(:) = 0; p.Gx(:) = 5000;
%! t = spin; t.M = [1 0 0]; t.cs = 100;
%! assert(SimEnsemble(s, p).M, SimEnsemble(t, p).M, 1e-12);
%!test
%! % A spin table, one column per spin and the fields as rows, on two threads.
%! T = [0 0 0, 0 0 1, 0, Inf, Inf, 1, 1, 0, 1; 0 0 0, 0 0 1, 0, Inf, Inf, 1, 2, 0, 1]';
%! out = SimEnsemble(T, pulse, 'Threads', 2);
%! assert(out(4:6, :), [0 1 0; 0 0 -1]', 1e-12);
%! assert(out([1:3, 7:13], :), T([1:3, 7:13], :));
%!test
%! % tp as a row of N equal step durations is the scalar tp, to the bit.
%! rowed = pulse; rowed.tp = repmat(pulse.tp / 100, 1, 100);
%! assert(SimEnsemble(spin, rowed).M, SimEnsemble(spin, pulse).M);
%!error id=SimEnsemble:tooShort SimEnsemble(setfield(spin, 'M', [1 0]), pulse)
%!error id=SimEnsemble:notFinite SimEnsemble(spin, setfield(pulse, 'tp', [NaN, 1e-5 * ones(1, 99)]))
%!error id=SimEnsemble:badShape SimEnsemble(spin, setfield(pulse, 'tp', 1e-5 * ones(1, 99)))
%!demo
%! % Slice profile of a windowed-sinc 90 degree pulse under a z gradient.
%! N = 400; tp = 2e-3; t = ((1:N) - N / 2 - 0.5) / N;
%! rf = sinc(6 * t) .* (0.54 + 0.46 * cos(2 * pi * t));
%! rf = rf / sum(rf) * N / tp / 4;          % 90 degrees: area of a quarter turn
%! z = linspace(-0.02, 0.02, 201);          % m
%! spins = struct('r', num2cell([0 * z; 0 * z; z]', 2)', 'M', [0 0 1], 'cs', 0, ...
%!                'T1', Inf, 'T2', Inf, 'M0', 1, 'B1', 1, 'B0', 0);
%! pulse = struct('tp', tp, 'RFamp', rf, 'RFphase', zeros(1, N), ...
%!                'Gx', zeros(1, N), 'Gy', zeros(1, N), 'Gz', 1.5e5 * ones(1, N));
%! out = SimEnsemble(spins, pulse);
%! M = reshape([out.M], 3, []);
%! plot(1e3 * z, hypot(M(1, :), M(2, :)), 1e3 * z, M(3, :));
%! xlabel('z / mm'); ylabel('magnetisation / M0'); legend('|Mxy|', 'Mz');
%! title('Slice profile of a windowed sinc');
