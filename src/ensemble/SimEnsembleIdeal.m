%SimEnsembleIdeal  Carry spins through an RF pulse from an ideal transmitter.
%
%   spinsOut = SimEnsembleIdeal(spins, pulse)
%
%   Integrates the Bloch equation in the N equal steps of the pulse for every
%   spin, as SimEnsemble does, but every spin sees the RF exactly as the
%   pulse gives it: there is no transmit sensitivity, and B1 is neither
%   needed nor read. In each step the magnetisation turns by -2*pi*|B|*dt
%   about the step's field B (clockwise seen from the tip of B), then
%   relaxes: Mx, My decay by exp(-dt/T2), Mz recovers towards M0 by
%   exp(-dt/T1).
%
%   Input
%     spins  struct array of spins, any shape. The fields are read BY NAME,
%            in any order; other fields (B1, RS, ...) are ignored:
%              r   position [x y z], in the unit of the gradients
%              M   magnetisation [Mx My Mz]; only the real parts are
%                  simulated, imaginary parts come back unchanged
%              cs  chemical-shift offset, Hz
%              T1  longitudinal relaxation time, s (Inf: none)
%              T2  transverse relaxation time, s (Inf: none)
%              M0  equilibrium longitudinal magnetisation (unit of M)
%              B0  main-field offset, Hz
%     pulse  struct, fields read BY NAME from element 1:
%              tp       total duration, s
%              RFamp    RF amplitude per step, Hz; its column count is N
%              RFphase  RF phase per step, rad
%              Gx Gy Gz gradients per step, Hz per unit of position
%            Each waveform holds at least N values; dt = tp/N.
%
%   Output
%     spinsOut  a copy of spins whose M holds each spin's magnetisation at
%               the end of the pulse; every other field is unchanged.
%
%   The field of step k for a spin is
%     B = (RFamp(k)*cos(RFphase(k)), RFamp(k)*sin(RFphase(k)),
%          cs + x*Gx(k) + y*Gy(k) + z*Gz(k) + B0)          [Hz].
%   An empty RFamp (N = 0) returns the spins unchanged.
%
%   Example: a hard 90 degree pulse (250 Hz for 1 ms) about x, no B1 field
%     spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', Inf, ...
%                   'T2', Inf, 'M0', 1, 'B0', 0);
%     pulse = struct('tp', 1e-3, 'RFamp', 250*ones(1,100), ...
%                    'RFphase', zeros(1,100), 'Gx', zeros(1,100), ...
%                    'Gy', zeros(1,100), 'Gz', zeros(1,100));
%     out = SimEnsembleIdeal(spin, pulse);
%     out.M        % approximately [0 1 0]
%
%   Errors carry identifiers SimEnsembleIdeal:<reason>, e.g.
%   SimEnsembleIdeal:missingField when a spin struct lacks a named field;
%   the arguments are never changed.
%
%   See also SimEnsemble, SimEnsembleComplex, SimEnsembleMultiTx.

%!test
%! % An ideal transmitter ignores B1: the result is SimEnsemble's with B1 = 1.
%! spin = struct('r', [0 0 0.01], 'M', [0 0 1], 'cs', 30, 'T1', 1, 'T2', 0.1, ...
%!               'M0', 1, 'B1', 0.3, 'B0', -10);
%! N = 64; k = 1:N;
%! pulse = struct('tp', 2e-3, 'RFamp', 200 * sin(pi * k / N), 'RFphase', k / N, ...
%!                'Gx', zeros(1, N), 'Gy', zeros(1, N), 'Gz', 1000 * ones(1, N));
%! one = spin; one.B1 = 1;
%! assert(SimEnsembleIdeal(spin, pulse).M, SimEnsemble(one, pulse).M, 1e-12);
%!error id=SimEnsembleIdeal:notStruct SimEnsembleIdeal(1, 2)
