function varargout = SincPulse(varargin)
% Windowed-sinc RF pulse for slice selection, as a pulse record: flip angle in degrees.
%
%   pulse = SincPulse(flip, tp, N, tbw)
%   pulse = SincPulse(flip, tp, N, tbw, thickness)
%
%   A sinc envelope of bandwidth BW = tbw/tp Hz (tbw zero crossings over
%   the pulse), under a Hamming window 0.54 + 0.46*cos(2*pi*t/tp), sampled
%   at the centres of N equal steps, RF phase 0 (the lobes of the other
%   sign are negative RFamp). Its amplitude is set so that it turns a spin
%   on resonance, at the centre of the slice, by flip degrees exactly. It
%   excites the offsets within about BW/2 of resonance; with a slice
%   thickness it also plays the slice-select gradient Gz = BW/thickness
%   Hz/m, which puts that band on the slice |z| < thickness/2 (the slice
%   profile's full width at half height is about the thickness). The
%   transverse phase then runs across the slice; a gradient lobe of about
%   half the slice-select area, of the other sign, after the pulse
%   rephases it (see the example).
%
%   Input
%     flip       flip angle at the centre of the slice, degrees, not rad
%     tp         duration, s, more than 0
%     N          number of steps, a whole number of 1 or more
%     tbw        time-bandwidth product tp*BW, more than 0 (e.g. 4 to 8)
%     thickness  slice thickness, m, more than 0 (with positions r in m);
%                without it the gradients are 0
%
%   Output
%     pulse  the pulse record every function takes: a struct with fields
%            tp (the scalar tp), RFamp (1 x N, Hz), RFphase (1 x N zeros),
%            Gx, Gy (1 x N zeros), Gz (1 x N, Hz/m: BW/thickness, or 0)
%
%   Example: a 90 degree slice of 5 mm, rephased
%     p = SincPulse(90, 2e-3, 200, 6, 5e-3);
%     rephase = DelayPulse(1e-3, 100);
%     rephase.Gz(:) = -p.Gz(1);             % half the slice-select area
%     pulse = JoinPulses(p, rephase);
%     z = linspace(-0.01, 0.01, 201).';     % m
%     T = SpinTable('r', [0*z 0*z z]);      % spins at rest along z
%     out = SimEnsemble(T, pulse);
%     M = SpinTable(out, 'M');
%     plot(1e3 * z, M(:, 1), 1e3 * z, M(:, 2));   % Mx, My
%
%   Errors carry identifiers SincPulse:<reason>: nargin (fewer than four
%   arguments or more than five), nargout (more than one result), notScalar
%   (an argument that is not a real double scalar), notFinite (NaN or Inf),
%   outOfRange (tp, tbw or thickness not more than 0, N not a whole number
%   of 1 or more; a pulse too short for its flip, or a slice too thin for
%   its band, whose RF amplitude or gradient would lie beyond the largest
%   double), outOfMemory (N steps larger than memory).
%
%   See also GaussPulse, HardPulse, DelayPulse, JoinPulses, SimEnsemble.
  varargout = run_builder('SincPulse', @build, 5, '(flip, tp, N, tbw, thickness)', nargout, varargin);
end

function pulse = build(flip, tp, N, tbw, thickness)
  if nargin < 4
    error('SincPulse:nargin', 'SincPulse: 4 or 5 arguments are needed (flip, tp, N, tbw, thickness), %d given', nargin);
  end
  if nargin < 5
    thickness = [];
  end
  [flip, tp, N, tbw] = shaped_arguments('SincPulse', flip, tp, N, tbw);
  % At t = u*tp, pi*BW*t = pi*tbw*u and 2*pi*t/tp = 2*pi*u.
  shape = envelope_samples(@(u) windowed_sinc(pi * tbw * u, u), N);
  pulse = shaped_pulse('SincPulse', shape, flip, tp, N, tbw / tp, thickness);
end

function s = windowed_sinc(x, u)
  s = ones(size(x));
  off = x ~= 0;
  s(off) = sin(x(off)) ./ x(off);        % sinc; MATLAB's own needs a toolbox
  s = s .* (0.54 + 0.46 * cos(2 * pi * u));
end

%!shared table, z, thk
%! % Spins along z, as a spin table: r, M = +z, cs, T1 = T2 = Inf, M0, B1, B0.
%! thk = 5e-3;
%! z = linspace(-2, 2, 801) * thk;
%! n = numel(z);
%! table = [zeros(2, n); z; zeros(2, n); ones(1, n); zeros(1, n); Inf(2, n); ...
%!          ones(2, n); zeros(1, n)];
%!test
%! % The flip at the centre of the slice is the one asked for, exactly.
%! for flip = [30 90 180]
%!   out = SimEnsemble(table(:, 401), SincPulse(flip, 2e-3, 256, 6, thk));
%!   assert(out(4:6)', [0, sind(flip), cosd(flip)], 1e-12);
%! end
%!test
%! % The slice profile's full width at half height is the thickness: to 1
%! % percent at a small flip, where the profile is the pulse's spectrum; at
%! % 90 degrees, beyond the linear response, it widens by under 5 percent.
%! cases = [10 0.01; 90 0.05];   % flip, tolerance
%! for k = 1:2
%!   flip = cases(k, 1);
%!   out = SimEnsemble(table, SincPulse(flip, 2e-3, 256, 8, thk));
%!   m = hypot(out(4, :), out(5, :));
%!   half = max(m) / 2;
%!   in = find(m >= half);
%!   left = interp1(m(in(1) - 1:in(1)), z(in(1) - 1:in(1)), half);
%!   right = interp1(m(in(end):in(end) + 1), z(in(end):in(end) + 1), half);
%!   assert(abs((right - left) / thk - 1) < cases(k, 2), 'FWHM %g mm at %g degrees', ...
%!          1e3 * (right - left), flip);
%!   assert(max(m(abs(z) > thk)) < 0.05 * max(m));   % little outside the slice
%! end
%!test
%! % The record: symmetric envelope of the given bandwidth, gradient BW/thickness.
%! p = SincPulse(90, 2e-3, 200, 6, thk);
%! assert(fieldnames(p), {'tp'; 'RFamp'; 'RFphase'; 'Gx'; 'Gy'; 'Gz'});
%! assert(p.RFamp, fliplr(p.RFamp), 1e-9 * max(p.RFamp));
%! assert(p.Gz, 3000 / thk * ones(1, 200), 1e-9);
%! assert([p.RFphase; p.Gx; p.Gy], zeros(3, 200));
%! p = SincPulse(90, 2e-3, 200, 6);
%! assert(p.Gz, zeros(1, 200));
%!error id=SincPulse:outOfRange SincPulse(90, 5e-324, 7, 2)
%!error <no finite RF amplitude> SincPulse(90, 5e-324, 7, 2)
%!error <no finite RF amplitude> SincPulse(90, 1e-3, 8, realmax)
%!error <slice-select gradient> SincPulse(90, 1e-3, 8, 4, 5e-324)
%!test
%! % The longest pulse a double holds is finite, and on its centre spin turns
%! % by its flip as a pulse of the same shape in 1 ms does.
%! p = SincPulse(30, realmax, 100, 6);
%! q = SincPulse(30, 1e-3, 100, 6);
%! assert(all(isfinite(p.RFamp)) && any(p.RFamp ~= 0));
%! assert(p.RFamp * realmax, q.RFamp * 1e-3, 1e-12 * max(abs(q.RFamp)) * 1e-3);
%!error id=SincPulse:nargin SincPulse(90, 2e-3, 200)
%!error id=SincPulse:outOfRange SincPulse(90, 2e-3, 200, 0)
%!error id=SincPulse:outOfRange SincPulse(90, 2e-3, 200, 6, -1e-3)
%!error id=SincPulse:notFinite SincPulse(90, Inf, 200, 6)
%!error id=SincPulse:notScalar SincPulse(90, 2e-3, 200, 'six')
%!demo
%! % Slice profile of a 90 degree windowed sinc, 5 mm thick.
%! z = linspace(-0.01, 0.01, 401); n = numel(z);
%! T = [zeros(2, n); z; zeros(2, n); ones(1, n); zeros(1, n); Inf(2, n); ...
%!      ones(2, n); zeros(1, n)];
%! out = SimEnsemble(T, SincPulse(90, 2e-3, 200, 6, 5e-3));
%! plot(1e3 * z, hypot(out(4, :), out(5, :)), 1e3 * z, out(6, :));
%! xlabel('z / mm'); ylabel('magnetisation / M0'); legend('|Mxy|', 'Mz');
%! title('SincPulse(90, 2e-3, 200, 6, 5e-3)');
