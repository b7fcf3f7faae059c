% Trace one spin's magnetisation through an RF pulse, without relaxation.
%
%   [Mx, My, Mz] = TraceSpin(f, r, M, pulse)
%
%   Follows a single spin through the N equal steps of the pulse and returns
%   its magnetisation after every step. In each step the magnetisation turns
%   by -2*pi*|B|*dt about the step's field B (clockwise seen from the tip of
%   B); there is no relaxation, so |M| is the same in every column.
%
%   Input
%     f      frequency offset of the spin, Hz (first value)
%     r      position [x y z], in the unit of the gradients (first 3 values)
%     M      initial magnetisation [Mx My Mz] (first 3 values)
%     pulse  struct, fields read BY POSITION from element 1, whatever their
%            names:
%              tp       total duration, s, of N equal steps; or a 1xN row
%                       of step durations, s, each finite and >= 0
%              RFamp    RF amplitude per step, Hz; its column count is N
%              RFphase  RF phase per step, rad
%              Gx Gy Gz gradients per step, Hz per unit of position
%            Each waveform holds at least N values; dt = tp/N for a scalar tp.
%   Only real parts are read.
%
%   Output
%     Mx, My, Mz  real 1 x (N+1) rows. Column k+1 (k = 0..N) holds the
%                 magnetisation after k steps, i.e. at time k*dt: column 1
%                 is M as given, column N+1 the magnetisation at the end of
%                 the pulse. Fewer than three outputs may be requested.
%
%   The field of step k is
%     B = (RFamp(k)*cos(RFphase(k)), RFamp(k)*sin(RFphase(k)),
%          f + x*Gx(k) + y*Gy(k) + z*Gz(k))               [Hz].
%   An empty RFamp (N = 0) gives 1 x 1 rows holding M.
%
%   Example: nutation under a hard 90 degree pulse (250 Hz for 1 ms)
%     N = 10;
%     pulse = struct('tp', 1e-3, 'RFamp', 250*ones(1,N), ...
%                    'RFphase', zeros(1,N), 'Gx', zeros(1,N), ...
%                    'Gy', zeros(1,N), 'Gz', zeros(1,N));
%     [Mx, My, Mz] = TraceSpin(0, [0 0 0], [0 0 1], pulse);
%     disp([(0:N)' * 1e-3/N, Mx', My', Mz'])   % t, Mx, My, Mz; ends at [0 1 0]
%
%   Errors carry identifiers TraceSpin:<reason>, e.g. TraceSpin:tooShort
%   when r or M holds fewer than 3 values or a waveform fewer than N; the
%   arguments are never changed.
%   A NaN or Inf sample of a waveform (RFamp, RFphase, Gx, Gy, Gz) is
%   refused as TraceSpin:notFinite, naming the waveform and the sample.
%   Fields up to the largest double (about 1.8e308) give the rotation they
%   define; a step no double can take (a product or sum beyond it, such as
%   x*Gx or f + r.G, or a step angle 2*pi*|B|*dt beyond it) is refused as
%   TraceSpin:outOfRange, naming the field and the step.
%
%   See also TraceSpinReverse, TraceSpinDecay, TraceSpinField, SimEnsemble.

%!test
%! % A hard pulse on resonance turns +z about x step by step: after k of N
%! % steps the angle is k/N of 90 degrees.
%! N = 100; z = zeros(1, N);
%! pulse = struct('tp', 1e-3, 'RFamp', 250 * ones(1, N), 'RFphase', z, ...
%!                'Gx', z, 'Gy', z, 'Gz', z);
%! [Mx, My, Mz] = TraceSpin(0, [0 0 0], [0 0 1], pulse);
%! a = (0:N) / N * pi / 2;
%! assert([Mx; My; Mz], [0 * a; sin(a); cos(a)], 1e-12);
%!error id=TraceSpin:nargin TraceSpin(1)
%!demo
%! % A spin 300 Hz off resonance during a hard 90 degree pulse.
%! N = 200; z = zeros(1, N);
%! pulse = struct('tp', 1e-3, 'RFamp', 250 * ones(1, N), 'RFphase', z, ...
%!                'Gx', z, 'Gy', z, 'Gz', z);
%! [Mx, My, Mz] = TraceSpin(300, [0 0 0], [0 0 1], pulse);
%! plot3(Mx, My, Mz); axis equal; grid on;
%! xlabel('Mx'); ylabel('My'); zlabel('Mz'); title('300 Hz off resonance');
