% Trace one spin's magnetisation under a field given as three rows.
%
%   [Mx, My, Mz] = TraceSpinField(Bx, By, Bz, M, tp)
%
%   Follows a single spin through N equal steps of the field (Bx(k), By(k),
%   Bz(k)) and returns its magnetisation after every step. In each step the
%   magnetisation turns by -2*pi*|B|*dt about B (clockwise seen from the tip
%   of B); there is no relaxation.
%
%   Input
%     Bx     x component of the field per step, Hz; its column count is N
%     By     y component per step, Hz (at least N values)
%     Bz     z component per step, Hz (at least N values)
%     M      initial magnetisation [Mx My Mz] (first 3 values)
%     tp     duration of all N steps, s (dt = tp/N); or a 1xN row of step
%            durations, s, each finite and >= 0
%   Only real parts are read.
%
%   Output
%     Mx, My, Mz  real 1 x (N+1) rows. Column k+1 (k = 0..N) holds the
%                 magnetisation after k steps, at time k*dt; column 1 is M
%                 as given. Fewer than three outputs may be requested.
%
%   Bx = RFamp.*cos(RFphase), By = RFamp.*sin(RFphase) and
%   Bz = f + x*Gx + y*Gy + z*Gz give the trajectory of TraceSpin. An empty
%   Bx (N = 0) gives 1 x 1 rows holding M.
%
%   Example: precession about a tilted field
%     N = 20;
%     [Mx, My, Mz] = TraceSpinField(100*ones(1,N), zeros(1,N), ...
%                                   100*ones(1,N), [0 0 1], 5e-3);
%     disp([Mx', My', Mz'])                    % one row per step
%
%   Errors carry identifiers TraceSpinField:<reason>, e.g.
%   TraceSpinField:tooShort when By or Bz holds fewer values than Bx has
%   columns; the arguments are never changed.
%   A NaN or Inf sample of a waveform (Bx, By, Bz) is refused as
%   TraceSpinField:notFinite, naming the waveform and the sample.
%   Fields up to the largest double (about 1.8e308) give the rotation they
%   define; a step angle 2*pi*|B|*dt beyond it (a long step of a huge field)
%   is refused as TraceSpinField:outOfRange, naming the step.
%
%   See also TraceSpin, TraceSpinReverse, TraceSpinDecay.

%!test
%! % Precession about a 100 Hz field along z, in closed form.
%! N = 40; tp = 5e-3;
%! [Mx, My, Mz] = TraceSpinField(zeros(1, N), zeros(1, N), 100 * ones(1, N), [1 0 0], tp);
%! t = (0:N) * tp / N;
%! assert([Mx; My; Mz], [cos(2 * pi * 100 * t); -sin(2 * pi * 100 * t); 0 * t], 1e-12);
%!test
%! % Steps of their own lengths, one of none: the same precession, sampled
%! % at the end of each step.
%! d = [1 3 0 2 1] * 1e-4; N = numel(d);
%! [Mx, My, Mz] = TraceSpinField(zeros(1, N), zeros(1, N), 100 * ones(1, N), [1 0 0], d);
%! t = [0, cumsum(d)];
%! assert([Mx; My; Mz], [cos(2 * pi * 100 * t); -sin(2 * pi * 100 * t); 0 * t], 1e-12);
%!error id=TraceSpinField:outOfRange TraceSpinField([1 2], [1 2], [1 2], [1 0 0], [1 -2])
%!error id=TraceSpinField:badShape TraceSpinField([1 2], [1 2], [1 2], [1 0 0], [1 2 3])
%!error id=TraceSpinField:nargin TraceSpinField(1)
