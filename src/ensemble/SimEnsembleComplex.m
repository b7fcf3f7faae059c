% Bloch simulation with a complex B1 and complex magnetisation M.
%
%   spinsOut = SimEnsembleComplex(spins, pulse)
%   spinsOut = SimEnsembleComplex(spinTable, pulse)
%   spinsOut = SimEnsembleComplex(..., 'Threads', n, 'Progress', tf, 'Seed', s)
%   spinsOut = SimEnsembleComplex(..., 'Motion', m)
%
%   Integrates the Bloch equation in the N equal steps of the pulse for every
%   spin, as SimEnsemble does, with two differences: B1 is a complex transmit
%   sensitivity, whose magnitude scales the RF and whose phase turns it, and a
%   complex M is carried as two magnetisation vectors, its real parts and its
%   imaginary parts, which turn and relax under the same steps. In each step
%   the magnetisation turns by -2*pi*|B|*dt about the step's field B
%   (clockwise seen from the tip of B), then relaxes: Mx, My decay by
%   exp(-dt/T2), Mz recovers towards M0 by exp(-dt/T1). The imaginary vector
%   relaxes the same way, so its z part too recovers towards M0.
%
%   Input
%     spins  struct array of spins, any shape. The fields are read BY NAME,
%            in any order; other fields (such as RS) are ignored:
%              r   position [x y z], in the unit of the gradients
%              M   magnetisation [Mx My Mz], real or complex; each element
%                  may be either, the imaginary parts are simulated too
%              cs  chemical-shift offset, Hz
%              T1  longitudinal relaxation time, s (Inf: none)
%              T2  transverse relaxation time, s (Inf: none)
%              M0  equilibrium longitudinal magnetisation (unit of M)
%              B1  transmit sensitivity, real or complex (its first value):
%                  complex B1 = a*exp(1i*phi) scales the RF by a = abs(B1)
%                  and turns it by phi = angle(B1); a real B1 scales it, a
%                  negative one reverses it
%              B0  main-field offset, Hz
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
%               the end of the pulse, real and (where M is complex)
%               imaginary parts; every other field is unchanged.
%               (In Octave, whose MEX interface narrows what it converts,
%               a field read that is complex with every imaginary part 0,
%               a B1 of complex(1, 0) say, comes back real; same value.)
%
%   The field of step k for a spin is, with rf = RFamp(k)*exp(1i*RFphase(k)),
%     Bx + 1i*By = B1*rf,   Bz = cs + x*Gx(k) + y*Gy(k) + z*Gz(k) + B0   [Hz].
%   An empty RFamp (N = 0) returns the spins unchanged.
%
%   Example: B1 = 1i turns a hard 90 degree pulse from x to y
%     spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', Inf, ...
%                   'T2', Inf, 'M0', 1, 'B1', 1i, 'B0', 0);
%     pulse = struct('tp', 1e-3, 'RFamp', 250*ones(1,100), ...
%                    'RFphase', zeros(1,100), 'Gx', zeros(1,100), ...
%                    'Gy', zeros(1,100), 'Gz', zeros(1,100));
%     out = SimEnsembleComplex(spin, pulse);
%     out.M        % approximately [-1 0 0]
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
%     Rows 1-12 are read. Complex rows 4-6 carry an imaginary M, a complex
%     row 11 a complex B1; a spin whose imaginary parts there are all zero
%     counts as real (its M carries no imaginary vector, its B1 keeps its
%     sign).
%     The result is then a table of the same size whose M rows hold the
%     final magnetisation; every other row is copied. A table costs about
%     100 bytes a spin, a struct element about 4 kB.
%
%   Errors carry identifiers SimEnsembleComplex:<reason>, e.g.
%   SimEnsembleComplex:missingField when a spin struct lacks a named field,
%   SimEnsembleComplex:badShape when a spin table has more than two
%   dimensions; the arguments are never changed.
%   A NaN or Inf sample of a waveform (RFamp, RFphase, Gx, Gy, Gz) is
%   refused as SimEnsembleComplex:notFinite, naming the waveform and the
%   sample.
%   Fields up to the largest double (about 1.8e308) give the rotation they
%   define; a step no double can take (a product or sum beyond it, such as
%   x*Gx, B1*RFamp or cs + B0 + r.G, or a step angle 2*pi*|B|*dt beyond it)
%   is refused as SimEnsembleComplex:outOfRange, naming the spin, the field
%   and the step.
%
%   See also SimEnsemble, SimEnsembleIdeal, SimEnsembleMultiTx.

%!test
%! % A complex B1 turns the RF's phase: B1 = 1i equals RFphase + pi/2, and a
%! % 90 degree pulse along +y turns +z to -x.
%! spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', Inf, 'T2', Inf, ...
%!               'M0', 1, 'B1', 1i, 'B0', 0);
%! z = zeros(1, 50);
%! pulse = struct('tp', 1e-3, 'RFamp', 250 * ones(1, 50), 'RFphase', z, ...
%!                'Gx', z, 'Gy', z, 'Gz', z);
%! out = SimEnsembleComplex(spin, pulse);
%! assert(real(out.M), [-1 0 0], 1e-12);
%! turned = pulse; turned.RFphase(:) = pi / 2;
%! plain = spin; plain.B1 = 1;
%! assert(real(out.M), SimEnsemble(plain, turned).M, 1e-12);
%!error id=SimEnsembleComplex:nargin SimEnsembleComplex(1)
