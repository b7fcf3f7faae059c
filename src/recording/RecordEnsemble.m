%RecordEnsemble  Carry spins through an RF pulse and record the receive signal.
%
%   [spinsOut, signal] = RecordEnsemble(spins, pulse)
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
%                  part of its first value; a phase of B1 is not applied)
%              B0  main-field offset, Hz
%              RS  receive sensitivity, a real weight (real part used)
%     pulse  struct, fields read BY NAME from element 1:
%              tp       total duration, s
%              RFamp    RF amplitude per step, Hz; its column count is N
%              RFphase  RF phase per step, rad
%              Gx Gy Gz gradients per step, Hz per unit of position
%            Each waveform holds at least N values; dt = tp/N.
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
%
%   The field of step k for a spin is
%     B = (B1*RFamp(k)*cos(RFphase(k)), B1*RFamp(k)*sin(RFphase(k)),
%          cs + x*Gx(k) + y*Gy(k) + z*Gz(k) + B0)          [Hz].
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
%   Errors carry identifiers RecordEnsemble:<reason>, e.g.
%   RecordEnsemble:missingField when a spin has no RS field; the arguments
%   are never changed.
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
%!error id=RecordEnsemble:nargin RecordEnsemble(1)
