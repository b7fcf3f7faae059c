% Trace one spin's magnetisation backwards through an RF pulse.
%
%   [Mx, My, Mz] = TraceSpinReverse(f, r, M, pulse)
%
%   Given the magnetisation M that a spin has at the END of the pulse, runs
%   the N steps of the pulse backwards and returns the magnetisation after
%   every step of the pulse run forwards. Each step undoes the forward step:
%   it turns by +2*pi*|B|*dt about the step's field B. There is no
%   relaxation, so the first column is the magnetisation that TraceSpin
%   would carry into M.
%
%   Input
%     f      frequency offset of the spin, Hz (first value)
%     r      position [x y z], in the unit of the gradients (first 3 values)
%     M      final magnetisation [Mx My Mz], at the end of the pulse
%     pulse  struct, fields read BY POSITION from element 1, whatever their
%            names: tp (s: the total duration of N equal steps, dt = tp/N,
%            or a 1xN row of step durations, each finite and >= 0), RFamp
%            (Hz; its column count is N), RFphase (rad), Gx, Gy, Gz (Hz per
%            unit of position); each waveform holds at least N values.
%   Only real parts are read.
%
%   Output
%     Mx, My, Mz  real 1 x (N+1) rows. Column k+1 (k = 0..N) holds the
%                 magnetisation after k forward steps, at time k*dt: column
%                 N+1 is M as given, column 1 the magnetisation at the start
%                 of the pulse. Fewer than three outputs may be requested.
%
%   The field of step k is that of TraceSpin:
%     B = (RFamp(k)*cos(RFphase(k)), RFamp(k)*sin(RFphase(k)),
%          f + x*Gx(k) + y*Gy(k) + z*Gz(k))               [Hz].
%
%   Example: the start that a hard 90 degree pulse tips into [0 1 0]
%     N = 10;
%     pulse = struct('tp', 1e-3, 'RFamp', 250*ones(1,N), ...
%                    'RFphase', zeros(1,N), 'Gx', zeros(1,N), ...
%                    'Gy', zeros(1,N), 'Gz', zeros(1,N));
%     [Mx, My, Mz] = TraceSpinReverse(0, [0 0 0], [0 1 0], pulse);
%     disp([Mx(1) My(1) Mz(1)])                % approximately [0 0 1]
%
%   Errors carry identifiers TraceSpinReverse:<reason>; the arguments are
%   never changed.
%   A NaN or Inf sample of a waveform (RFamp, RFphase, Gx, Gy, Gz) is
%   refused as TraceSpinReverse:notFinite, naming the waveform and the
%   sample.
%   Fields up to the largest double (about 1.8e308) give the rotation they
%   define; a step no double can take (a product or sum beyond it, such as
%   x*Gx or f + r.G, or a step angle 2*pi*|B|*dt beyond it) is refused as
%   TraceSpinReverse:outOfRange, naming the field and the step.
%
%   See also TraceSpin, TraceSpinDecay, TraceSpinField.

%!test
%! % Traced back from where TraceSpin ends, a spin retraces TraceSpin's path.
%! N = 80; k = 1:N;
%! pulse = struct('tp', 2e-3, 'RFamp', 300 * sin(pi * k / N), 'RFphase', k / 10, ...
%!                'Gx', zeros(1, N), 'Gy', zeros(1, N), 'Gz', 400 * ones(1, N));
%! [Mx, My, Mz] = TraceSpin(25, [0 0 0.3], [0 0 1], pulse);
%! [Rx, Ry, Rz] = TraceSpinReverse(25, [0 0 0.3], [Mx(end) My(end) Mz(end)], pulse);
%! assert([Rx; Ry; Rz], [Mx; My; Mz], 1e-12);
%!error id=TraceSpinReverse:nargin TraceSpinReverse(1)
