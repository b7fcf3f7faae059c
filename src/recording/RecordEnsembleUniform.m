%RecordEnsembleUniform  Record the signal of spins sharing T1, T2 and M0.
%
%   [spinsOut, signal] = RecordEnsembleUniform(spins, pulse, T1, T2, M0)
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
%     pulse  struct, fields read BY NAME from element 1:
%              tp       total duration, s
%              RFamp    RF amplitude per step, Hz; its column count is N
%              RFphase  RF phase per step, rad
%              Gx Gy Gz gradients per step, Hz per unit of position
%            Each waveform holds at least N values; dt = tp/N.
%     T1     longitudinal relaxation time of all spins, s (Inf: none)
%     T2     transverse relaxation time of all spins, s (Inf: none)
%     M0     equilibrium longitudinal magnetisation of all spins
%            (the real part of the first value of each is used)
%
%   Output
%     spinsOut  a copy of spins whose M holds each spin's magnetisation at
%               the end of the pulse; every other field is unchanged.
%     signal    complex 1 x N row. signal(k) is taken AFTER step k, that is
%               after k steps counted from 1: the initial magnetisation is
%               in no element, and signal(N) sums the final Mx + 1i*My.
%               Octave turns a complex result whose imaginary parts are
%               all zero (an empty signal, say) into a real one.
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
%   Errors carry identifiers RecordEnsembleUniform:<reason>, e.g.
%   RecordEnsembleUniform:nargin when fewer than five arguments are given;
%   the arguments are never changed.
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
%!error id=RecordEnsembleUniform:nargin RecordEnsembleUniform(1, 2)
