function varargout = GaussPulse(varargin)
% Gaussian RF pulse as a pulse record: flip angle in degrees.
%
%   pulse = GaussPulse(flip, tp, N)
%   pulse = GaussPulse(flip, tp, N, tbw)
%   pulse = GaussPulse(flip, tp, N, tbw, thickness)
%
%   A Gaussian envelope exp(-t^2/(2*sigma^2)) centred on the pulse, cut off
%   at its ends and sampled at the centres of N equal steps, RF phase 0,
%   its amplitude set so that it turns a spin on resonance by flip degrees
%   exactly. Its spectrum is a Gaussian too, of full width at half height
%   BW = tbw/tp Hz, sigma = sqrt(2*log(2))/(pi*BW); the default,
%   sigma = tp/6 (cut off at 3 sigma), is tbw = 6*sqrt(2*log(2))/pi, about
%   2.25. Below about 1.5 the envelope is cut off high up its flanks and the
%   spectrum grows side lobes. With a slice thickness it also plays the
%   slice-select gradient Gz = BW/thickness Hz/m: at small flips the slice
%   profile's full width at half height is then the thickness.
%
%   Input
%     flip       flip angle on resonance, degrees, not rad
%     tp         duration, s, more than 0
%     N          number of steps, a whole number of 1 or more
%     tbw        time-bandwidth product tp*BW, more than 0; [] for the
%                default (sigma = tp/6)
%     thickness  slice thickness, m, more than 0 (with positions r in m);
%                without it the gradients are 0
%
%   Output
%     pulse  the pulse record every function takes: a struct with fields
%            tp (the scalar tp), RFamp (1 x N, Hz), RFphase (1 x N zeros),
%            Gx, Gy (1 x N zeros), Gz (1 x N, Hz/m: BW/thickness, or 0)
%
%   Example: a selective 30 degree pulse of 1 kHz bandwidth, 4 ms
%     p = GaussPulse(30, 4e-3, 400, 4);
%     f = linspace(-2000, 2000, 201);            % offsets, Hz
%     out = SimEnsemble(SpinTable('cs', f), p);  % spins at rest, offsets f
%     M = SpinTable(out, 'M');
%     plot(f, hypot(M(:, 1), M(:, 2)));
%
%   Errors carry identifiers GaussPulse:<reason>: nargin (fewer than three
%   arguments or more than five), nargout (more than one result), notScalar
%   (an argument that is not a real double scalar), notFinite (NaN or Inf),
%   outOfRange (tp, tbw or thickness not more than 0, N not a whole number
%   of 1 or more; a pulse too short for its flip, or a slice too thin for
%   its band, whose RF amplitude or gradient would lie beyond the largest
%   double), outOfMemory (N steps larger than memory).
%
%   See also SincPulse, HardPulse, DelayPulse, JoinPulses, SimEnsemble.
  varargout = run_builder('GaussPulse', @build, 5, '(flip, tp, N, tbw, thickness)', nargout, varargin);
end

function pulse = build(flip, tp, N, tbw, thickness)
  if nargin < 3
    error('GaussPulse:nargin', 'GaussPulse: 3 to 5 arguments are needed (flip, tp, N, tbw, thickness), %d given', nargin);
  end
  if nargin < 4
    tbw = [];
  end
  if nargin < 5
    thickness = [];
  end
  if isempty(tbw) && isa(tbw, 'double')
    tbw = 6 * sqrt(2 * log(2)) / pi;
  end
  [flip, tp, N, tbw] = shaped_arguments('GaussPulse', flip, tp, N, tbw);
  % BW = tbw/tp, the full width at half height, gives sigma =
  % sqrt(2*log(2))/(pi*BW): at t = u*tp, t/sigma = u*tbw*pi/sqrt(2*log(2)).
  perSigma = pi / sqrt(2 * log(2));
  shape = envelope_samples(@(u) exp(-((u * tbw) * perSigma) .^ 2 / 2), N);
  pulse = shaped_pulse('GaussPulse', shape, flip, tp, N, tbw / tp, thickness);
end

%!test
%! % The flip on resonance is the one asked for, exactly, with and without
%! % the slice-select gradient (a spin at z = 0 does not see it).
%! s = [0 0 0, 0 0 1, 0, Inf, Inf, 1, 1, 0]';
%! for flip = [15 90 180]
%!   out = [SimEnsemble(s, GaussPulse(flip, 4e-3, 300)), ...
%!          SimEnsemble(s, GaussPulse(flip, 4e-3, 300, 3, 4e-3))];
%!   assert(out(4:6, :), [0 0; sind(flip) sind(flip); cosd(flip) cosd(flip)], 1e-12);
%! end
%!test
%! % At a small flip the profile over offsets is the envelope's spectrum: a
%! % Gaussian of full width at half height tbw/tp, to 1 percent, and one
%! % offset against the Fourier transform of the envelope directly.
%! tp = 4e-3; N = 400; tbw = 4;
%! p = GaussPulse(5, tp, N, tbw);
%! f = linspace(-2000, 2000, 801); n = numel(f);
%! out = SimEnsemble([zeros(5, n); ones(1, n); f; Inf(2, n); ones(2, n); zeros(1, n)], p);
%! m = hypot(out(4, :), out(5, :));
%! half = max(m) / 2;
%! in = find(m >= half);
%! left = interp1(m(in(1) - 1:in(1)), f(in(1) - 1:in(1)), half);
%! right = interp1(m(in(end):in(end) + 1), f(in(end):in(end) + 1), half);
%! assert(abs((right - left) / (tbw / tp) - 1) < 0.01);
%! t = ((1:N) - 0.5) / N * tp - tp / 2;
%! k = find(f == 500);
%! linear = 2 * pi * abs(sum(p.RFamp .* exp(-2i * pi * f(k) * t))) * tp / N;
%! assert(m(k), sin(linear), 2e-3 * m(k));
%!test
%! % The record: a symmetric envelope, the slice-select gradient BW/thickness;
%! % [] asks for the default time-bandwidth product.
%! p = GaussPulse(90, 2e-3, 100, 3, 5e-3);
%! assert(fieldnames(p), {'tp'; 'RFamp'; 'RFphase'; 'Gx'; 'Gy'; 'Gz'});
%! assert(p.RFamp, fliplr(p.RFamp), 1e-9 * max(p.RFamp));
%! assert(p.Gz, 1500 / 5e-3 * ones(1, 100), 1e-9);
%! d = GaussPulse(90, 2e-3, 100);
%! % sigma = tp/6: the first step's centre is 49.5/50 of 3 sigma out, the
%! % highest 0.5/50 of it.
%! assert(d.RFamp(1) / max(d.RFamp), exp(-((49.5 / 50 * 3) ^ 2 - (0.5 / 50 * 3) ^ 2) / 2), 1e-12);
%! e = GaussPulse(90, 2e-3, 100, [], 5e-3);
%! assert(e.RFamp, d.RFamp);
%!error id=GaussPulse:outOfRange GaussPulse(30, 1e-310, 10)
%!error <no finite RF amplitude> GaussPulse(30, 1e-310, 10)
%!error id=GaussPulse:outOfRange GaussPulse(30, 4e-3, 10, 4, 5e-324)
%!error <slice-select gradient> GaussPulse(30, 4e-3, 10, 4, 5e-324)
%!error <no finite RF amplitude> GaussPulse(30, 4e-3, 10, realmax)
%!test
%! % The longest pulse a double holds is finite, of the shape a 4 ms one has.
%! p = GaussPulse(30, realmax, 100, 3);
%! q = GaussPulse(30, 4e-3, 100, 3);
%! assert(p.RFamp / max(p.RFamp), q.RFamp / max(q.RFamp), 1e-12);
%!error id=GaussPulse:nargin GaussPulse(90, 2e-3)
%!error id=GaussPulse:outOfRange GaussPulse(90, -2e-3, 100)
%!error id=GaussPulse:outOfRange GaussPulse(90, 2e-3, 100, -1)
%!error id=GaussPulse:notScalar GaussPulse(90, 2e-3, 100, 3, [1 2])
%!error id=GaussPulse:notFinite GaussPulse(Inf, 2e-3, 100)
