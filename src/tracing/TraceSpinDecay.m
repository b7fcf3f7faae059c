% Trace one spin's magnetisation through an RF pulse, with relaxation.
%
%   [Mx, My, Mz] = TraceSpinDecay(f, r, M, pulse, T1, T2, M0)
%
%   As TraceSpin, but after the rotation of every step the spin relaxes:
%   Mx and My decay by E2 = exp(-dt/T2), and Mz recovers towards M0 as
%   (Mz - M0)*E1 + M0 with E1 = exp(-dt/T1).
%
%   Input
%     f      frequency offset of the spin, Hz (first value)
%     r      position [x y z], in the unit of the gradients (first 3 values)
%     M      initial magnetisation [Mx My Mz] (first 3 values)
%     pulse  struct, fields read BY POSITION from element 1, whatever their
%            names: tp (s: the total duration of N equal steps, dt = tp/N,
%            or a 1xN row of step durations, each finite and >= 0), RFamp
%            (Hz; its column count is N), RFphase (rad), Gx, Gy, Gz (Hz per
%            unit of position); each waveform holds at least N values.
%     T1     longitudinal relaxation time, s (Inf: none; 0: Mz = M0 after
%            the first step)
%     T2     transverse relaxation time, s (Inf: none; 0: Mx = My = 0 after
%            the first step)
%     M0     equilibrium longitudinal magnetisation, in the unit of M
%   Only real parts are read.
%
%   Output
%     Mx, My, Mz  real 1 x (N+1) rows. Column k+1 (k = 0..N) holds the
%                 magnetisation after k steps, at time k*dt; column 1 is M
%                 as given (not relaxed). Fewer than three outputs may be
%                 requested.
%
%   Example: free precession at 100 Hz with T2 decay
%     N = 20; tp = 10e-3;
%     pulse = struct('tp', tp, 'RFamp', zeros(1,N), 'RFphase', zeros(1,N), ...
%                    'Gx', zeros(1,N), 'Gy', zeros(1,N), 'Gz', zeros(1,N));
%     [Mx, My, Mz] = TraceSpinDecay(100, [0 0 0], [1 0 0], pulse, 1, 5e-3, 1);
%     disp([(0:N)' * tp/N, Mx', My', Mz'])     % t, Mx, My, Mz
%
%   Errors carry identifiers TraceSpinDecay:<reason>; the arguments are
%   never changed.
%   A NaN or Inf sample of a waveform (RFamp, RFphase, Gx, Gy, Gz) is
%   refused as TraceSpinDecay:notFinite, naming the waveform and the sample.
%   Fields up to the largest double (about 1.8e308) give the rotation they
%   define; a step no double can take (a product or sum beyond it, such as
%   x*Gx or f + r.G, or a step angle 2*pi*|B|*dt beyond it) is refused as
%   TraceSpinDecay:outOfRange, naming the field and the step.
%
%   See also TraceSpin, TraceSpinReverse, TraceSpinField, SimEnsemble.

%!test
%! % The last column is where SimEnsemble takes the same spin.
%! N = 80; k = 1:N;
%! pulse = struct('tp', 2e-3, 'RFamp', 300 * sin(pi * k / N), 'RFphase', k / 10, ...
%!                'Gx', zeros(1, N), 'Gy', zeros(1, N), 'Gz', 400 * ones(1, N));
%! spin = struct('r', [0 0 0.3], 'M', [0 0 1], 'cs', 25, 'T1', 0.01, 'T2', 0.002, ...
%!               'M0', 1, 'B1', 1, 'B0', 0);
%! [Mx, My, Mz] = TraceSpinDecay(25, [0 0 0.3], [0 0 1], pulse, 0.01, 0.002, 1);
%! assert([Mx(end) My(end) Mz(end)], SimEnsemble(spin, pulse).M, 1e-12);
%!error id=TraceSpinDecay:nargin TraceSpinDecay(1)
