function varargout = SlrPulse(varargin)
% Shinnar-Le Roux RF pulse of given ripples, as a pulse record: flip angle in degrees, RF phase in rad.
%
%   pulse = SlrPulse(flip, tp, N, tbw)
%   pulse = SlrPulse(..., 'Type', type, 'Ripple', ripple, 'Phase', phase, ...
%                    'SliceThickness', thickness)
%   [pulse, design] = SlrPulse(...)
%
%   A selective pulse of N equal steps designed by the Shinnar-Le Roux
%   (SLR) transform: the rotation of every offset f is a pair of
%   polynomials (alpha, beta) in z = exp(-2i*pi*f*dt), dt = tp/N; the
%   profile asked for is a property of |beta|, so beta is designed as a
%   low-pass filter of N taps (Parks-McClellan, written here: no signal
%   toolbox is needed), alpha is the minimum-phase polynomial with
%   |alpha|^2 + |beta|^2 = 1, and the inverse SLR transform peels the RF
%   samples off the pair one step at a time, exactly. The passband is
%   centred on half the bandwidth BW = tbw/tp Hz: it spans
%   |f| <= (1 - w)*BW/2, the stopband |f| >= (1 + w)*BW/2, and the
%   transition w*BW between them is what the ripples need at this
%   time-bandwidth product (w = d_inf/tbw, d_inf Herrmann's estimate for
%   an equiripple filter, about 1.9 for ripples of 1 percent; the design
%   narrows or widens it until the ripples just hold, and returns the
%   edges). Flips are in degrees, RF phases in rad; at the centre of the
%   passband an excitation turns +z towards +y, as SincPulse does.
%
%   The design holds in the hard-pulse model (each step an RF rotation
%   followed by free precession); the toolbox's steps, which turn about the
%   sum of both, follow it to a small part of the ripples for N of about
%   100 or more. Beyond 512 steps (256 for minimum and maximum phase) the
%   pulse is designed on that many and its RF interpolated (cubic spline)
%   at the centres of the N steps: the profile is the design's to a small
%   part of the ripples still, and design.steps says so.
%
%   Input
%     flip  flip angle in the passband, degrees, more than 0 and at most 180
%     tp    duration, s, more than 0
%     N     number of steps, a whole number of 8 or more
%     tbw   time-bandwidth product tp*BW, more than d_inf (so that there is
%           a passband) and less than n/(1 + w), n the steps designed on
%           (N, at most 512 or 256), so that the stopband edge lies below
%           their Nyquist frequency n/(2*tp)
%     Type, type  option 'Type' (names of options in any case): what
%           the ripples apply to (default 'excitation'):
%             'small-tip'   |beta|/sin(flip/2), which at small flips is
%                           the |Mxy| profile over sin(flip): 1 +-
%                           ripple(1) in the passband, at most ripple(2)
%                           in the stopband
%             'excitation'  |Mxy| from +z: sind(flip) +- ripple(1), at
%                           most ripple(2) in the stopband
%             'refocusing'  (or 'spin-echo') |beta^2|, the part of the
%                           transverse magnetisation a spin echo
%                           refocuses (crushers around the pulse keep
%                           only it): sind(flip/2)^2 +- ripple(1), at
%                           most ripple(2)
%             'inversion',  Mz from +z: cosd(flip) +- ripple(1), at least
%             'saturation'  1 - ripple(2) in the stopband
%     Ripple, ripple  option 'Ripple': [passband stopband], each more
%           than 0 and less than 1 (default [0.01 0.01])
%     Phase, phase  option 'Phase': 'linear' (default: a symmetric pulse,
%           whose excitation a gradient lobe of half the slice-select
%           area rephases), 'minimum' (the least phase across the
%           passband at the pulse's end, its energy near the end: an
%           excitation needing a much shorter rephasing lobe, and a
%           sharper transition for the same ripples) or 'maximum' (its
%           time reverse, its energy near the start)
%     SliceThickness, thickness  option 'SliceThickness': m, more than 0;
%           plays the slice-select gradient Gz = BW/thickness Hz/m, which
%           puts an offset f at z = f/Gz (the passband on
%           |z| <= (1 - w)*thickness/2); without it the gradients are 0
%
%   Output
%     pulse   the pulse record every function takes: a struct with fields
%             tp (the scalar tp), RFamp (1 x N, Hz: negative on the lobes
%             of the other sign of a real pulse), RFphase (1 x N, rad),
%             Gx, Gy (1 x N zeros), Gz (1 x N, Hz/m: BW/thickness, or 0)
%     design  the design: a struct with fields passband and stopband (the
%             band edges, Hz), ripple (as asked), filterRipple ([d1 d2], the
%             ripples of the filter beta/k), alpha and beta (1 x N, the
%             coefficients of z^0 .. z^(N-1) of the polynomials; the
%             rotation of an offset is alpha(z), z*beta(z) in the hard-pulse
%             model, for the steps designed on), Gz (Hz/m, or 0) and
%             steps (the steps designed on: N, or 512 or 256 for longer
%             pulses)
%
%   Example: a 90 degree, 5 mm slice of 1 percent ripples, with its rephasing
%     p = SlrPulse(90, 3e-3, 300, 8, 'SliceThickness', 5e-3);
%     rephase = DelayPulse(1.5e-3, 150);
%     rephase.Gz(:) = -p.Gz(1);
%     z = linspace(-0.01, 0.01, 401);
%     T = SpinTable('r', [0 * z', 0 * z', z']);
%     out = SimEnsemble(T, JoinPulses(p, rephase));
%     plot(1e3 * z, out(4, :), 1e3 * z, out(5, :));   % Mx, My
%
%   Errors carry identifiers SlrPulse:<reason>: nargin (fewer than four
%   arguments), nargout (more than two results), outOfMemory (N steps
%   larger than memory), notScalar (flip, tp, N, tbw or the slice
%   thickness not a real double scalar), notFinite (NaN or Inf),
%   outOfRange (tp or the thickness not more than 0, a tp so short or a
%   slice so thin that the RF or the gradient would lie beyond the largest
%   double, flip not in (0, 180], N not a whole number of 8 or more, a
%   ripple not in (0, 1), a tbw that leaves no passband or puts the
%   stopband beyond the Nyquist frequency: no finite pulse meets it),
%   badOption (an unknown option, a pair without its value, a 'Type' or
%   'Phase' not among those above, a 'Ripple' not two real numbers).
%
%   See also SincPulse, AdiabaticPulse, MultibandPulse, JoinPulses, SimEnsemble.
  varargout = run_builder('SlrPulse', @build, Inf, '', nargout, varargin, 2);
end

function [pulse, design] = build(flip, tp, N, tbw, varargin)
  if nargin < 4
    error('SlrPulse:nargin', 'SlrPulse: 4 arguments or more are needed (flip, tp, N, tbw, options), %d given', nargin);
  end
  flip = pulse_argument('SlrPulse', 1, 'flip', flip, 'any');
  tp = pulse_argument('SlrPulse', 2, 'tp', tp, 'positive');
  N = pulse_argument('SlrPulse', 3, 'N', N, 'count');
  tbw = pulse_argument('SlrPulse', 4, 'tbw', tbw, 'positive');
  if flip <= 0 || flip > 180
    error('SlrPulse:outOfRange', 'SlrPulse: argument 1 (flip) is %g, a flip of more than 0 and at most 180 degrees is needed', flip);
  end
  if N < 8
    error('SlrPulse:outOfRange', 'SlrPulse: argument 3 (N) is %d, a whole number of 8 or more is needed', N);
  end
  defaults = struct('Type', 'excitation', 'Ripple', [0.01 0.01], 'Phase', 'linear', ...
                    'SliceThickness', []);
  [opt, at] = pulse_options('SlrPulse', varargin, 5, defaults);
  type = option_choice('SlrPulse', 'Type', at.Type, opt.Type, ...
                       {'small-tip', 'excitation', 'refocusing', 'spin-echo', 'inversion', 'saturation'});
  if strcmp(type, 'spin-echo')
    type = 'refocusing';
  end
  phase = option_choice('SlrPulse', 'Phase', at.Phase, opt.Phase, {'linear', 'minimum', 'maximum'});
  ripple = opt.Ripple;
  if ~isa(ripple, 'double') || ~isreal(ripple) || numel(ripple) ~= 2
    error('SlrPulse:badOption', 'SlrPulse: argument %d (option ''Ripple'') is %s, [passband stopband] is needed', ...
          at.Ripple, describe_value(ripple));
  end
  if ~all(ripple > 0 & ripple < 1)
    error('SlrPulse:outOfRange', 'SlrPulse: argument %d (option ''Ripple'') is [%g %g], ripples of more than 0 and less than 1 are needed', ...
          at.Ripple, ripple(1), ripple(2));
  end
  ripple = reshape(ripple, 1, 2);
  thickness = [];
  if ~isempty(opt.SliceThickness) || at.SliceThickness > 0
    thickness = pulse_argument('SlrPulse', at.SliceThickness, 'SliceThickness', opt.SliceThickness, ...
                               'positive');
  end

  [d1, d2, k] = slr_ripples(type, flip, ripple);
  d1 = min(d1, 0.5);
  d2 = min(d2, 0.5);
  % Long pulses are designed on fewer steps and their RF interpolated: the
  % exchange costs N^2 a pass and loses its footing beyond some hundreds of
  % taps, and a few hundred steps resolve any practical time-bandwidth
  % product.
  most = 512;
  if ~strcmp(phase, 'linear')
    most = 256;
  end
  Nd = min(N, most);
  [F, edges] = slr_filter(Nd, tbw, d1, d2, phase);
  if isempty(F)
    error('SlrPulse:outOfRange', ['SlrPulse: argument 4 (tbw) is %g: with %d steps and the ripples [%g %g] ' ...
           'of a %s pulse there is no passband below the stopband and the Nyquist frequency; ' ...
           'a larger tbw (or N), or larger ripples, are needed'], tbw, Nd, ripple(1), ripple(2), type);
  end
  % beta = 1i*k*F: a real filter then gives an RF along +-x, turning +z
  % towards +y at the centre of the passband.
  b = 1i * k * F;
  L = 2 ^ (nextpow2(Nd) + 7);
  a = min_phase(sqrt(max(1 - abs(fft(b, L)) .^ 2, 1e-24)), Nd);
  dt = tp / Nd;
  rf = slr_inverse(a, b, dt);
  if ~all(isfinite(rf))
    error('SlrPulse:outOfRange', ['SlrPulse: argument 2 (tp) is %g: the RF of %d steps of %g s ' ...
           'lies beyond the largest double; a longer pulse is needed'], tp, Nd, dt);
  end
  z = zeros(1, N);
  if Nd < N
    % The RF as the envelope it samples, at the centres of the N steps.
    coarse = ((1:Nd) - 0.5) / Nd;
    fine = ((1:N) - 0.5) / N;
    rf = interp1(coarse, real(rf), fine, 'spline', 'extrap') + ...
         1i * interp1(coarse, imag(rf), fine, 'spline', 'extrap');
  end
  pulse = struct('tp', tp, 'RFamp', abs(rf), 'RFphase', angle(rf), 'Gx', z, 'Gy', z, 'Gz', z);
  if max(abs(imag(rf))) <= 1e-9 * max(abs(rf))
    pulse.RFamp = real(rf);
    pulse.RFphase = z;
  end
  BW = tbw / tp;
  G = 0;
  if ~isempty(thickness)
    G = BW / thickness;
    if ~isfinite(G)
      error('SlrPulse:outOfRange', ['SlrPulse: argument %d (SliceThickness) is %g: the slice-select ' ...
             'gradient %g/%g Hz/m lies beyond the largest double; a thicker slice is needed'], ...
            at.SliceThickness, thickness, BW, thickness);
    end
    pulse.Gz = G + z;
  end
  design = struct('passband', edges(1) / (2 * pi * dt), 'stopband', edges(2) / (2 * pi * dt), ...
                  'ripple', ripple, 'filterRipple', [d1 d2], 'alpha', a, 'beta', b, 'Gz', G, ...
                  'steps', Nd);
end

function text = describe_value(value)
  dims = sprintf('%dx', size(value));
  text = sprintf('a %s %s', dims(1:end - 1), class(value));
end

%!shared dinf
%! % Herrmann's estimate of the transition of an equiripple filter.
%! dinf = @(d1, d2) (5.309e-3 * log10(d1) ^ 2 + 7.114e-2 * log10(d1) - 0.4761) * log10(d2) ...
%!                  - (2.66e-3 * log10(d1) ^ 2 + 0.5941 * log10(d1) + 0.4278);
%!test
%! % The simulated profile over a dense grid of offsets (the whole period
%! % of the steps) keeps the ripples asked for in the passband and the
%! % stopband, for every type and phase; the bands are centred on BW/2 and
%! % the transition is Herrmann's estimate for the filter's ripples to a
%! % fifth or so (the design narrows or widens it until the ripples just
%! % hold; for a minimum-phase filter, half the estimate for 2N - 1 taps of
%! % ripples 2*d1 and d2^2/2).
%! tp = 4e-3; tbw = 6;
%! cases = {'excitation', 90, 'linear', [0.01 0.01], 200
%!          'excitation', 30, 'minimum', [0.02 0.005], 200
%!          'small-tip', 10, 'linear', [0.01 0.01], 200
%!          'refocusing', 180, 'linear', [0.01 0.01], 200
%!          'spin-echo', 120, 'maximum', [0.02 0.01], 200
%!          'inversion', 180, 'linear', [0.01 0.01], 200
%!          'inversion', 180, 'minimum', [0.02 0.005], 200
%!          'saturation', 90, 'linear', [0.005 0.02], 200
%!          'excitation', 90, 'linear', [0.01 0.01], 800     % designed on 512, interpolated
%!          'refocusing', 180, 'minimum', [0.01 0.01], 400}; % on 256
%! for c = 1:size(cases, 1)
%!   [type, flip, phase, ripple, N] = cases{c, :};
%!   [p, d] = SlrPulse(flip, tp, N, tbw, 'Type', type, 'Phase', phase, 'Ripple', ripple);
%!   assert(d.steps, min(N, 256 + 256 * strcmp(phase, 'linear')));
%!   % Every 3 Hz over the bands, and over the period of the steps designed
%!   % on and beyond it, up to the Nyquist frequency of the steps played.
%!   f = unique([linspace(-1, 1, 2001) * 2 * tbw, linspace(-1, 1, 2001) * d.steps / 2, ...
%!               linspace(-1, 1, 401) * N / 2]') / tp;
%!   Z = SimEnsemble(SpinTable('cs', f), p)';
%!   X = SimEnsemble(SpinTable('cs', f, 'M', [1 0 0]), p)';
%!   Y = SimEnsemble(SpinTable('cs', f, 'M', [0 1 0]), p)';
%!   % The profile the type's ripples apply to (refocusing: the part of
%!   % Mxy after the pulse that goes as conj(Mxy) before it, beta^2), its
%!   % passband value, and its distance from the stopband's value.
%!   switch type
%!     case 'excitation'
%!       P = hypot(Z(:, 4), Z(:, 5));
%!       target = sind(flip);
%!       stopped = P;
%!     case 'small-tip'
%!       P = sqrt((1 - Z(:, 6)) / 2) / sind(flip / 2);
%!       target = 1;
%!       stopped = P;
%!     case {'inversion', 'saturation'}
%!       P = Z(:, 6);
%!       target = cosd(flip);
%!       stopped = 1 - P;
%!     otherwise
%!       P = abs(X(:, 4) + 1i * X(:, 5) + 1i * (Y(:, 4) + 1i * Y(:, 5))) / 2;
%!       target = sind(flip / 2) ^ 2;
%!       stopped = P;
%!   end
%!   pass = abs(f) <= d.passband;
%!   stop = abs(f) >= d.stopband;
%!   assert(max(abs(P(pass) - target)) <= ripple(1), '%s %g %s: passband', type, flip, phase);
%!   assert(max(stopped(stop)) <= ripple(2), '%s %g %s: stopband', type, flip, phase);
%!   assert((d.passband + d.stopband) / 2, tbw / tp / 2, 1e-9);
%!   if strcmp(phase, 'linear')
%!     estimate = dinf(d.filterRipple(1), d.filterRipple(2));
%!   else
%!     estimate = dinf(2 * d.filterRipple(1), d.filterRipple(2) ^ 2 / 2) / 2;
%!   end
%!   ratio = (d.stopband - d.passband) * tp / estimate;
%!   assert(ratio >= 0.8 && ratio <= 1.25, '%s %g %s: transition %g of the estimate', type, flip, phase, ratio);
%! end
%!test
%! % The inverse SLR transform is exact: in the hard-pulse model (each RF
%! % step, then free precession for dt, played here as steps of their own)
%! % the simulator carries +z to the rotation alpha, z*beta of the design,
%! % z = exp(-2i*pi*f*dt), to rounding.
%! tp = 2e-3; N = 120;
%! for phase = {'linear', 'minimum'}
%!   [p, d] = SlrPulse(90, tp, N, 5, 'Phase', phase{1});
%!   dt = tp / N;
%!   f = linspace(-N / (2 * tp), N / (2 * tp), 301);
%!   o = zeros(1, 2 * N);
%!   model = struct('tp', dt + o, 'RFamp', o, 'RFphase', o, 'Gx', o, 'Gy', o, 'Gz', o);
%!   model.RFamp(1:2:end) = p.RFamp;
%!   model.RFphase(1:2:end) = p.RFphase;
%!   model.Gz(2:2:end) = 1;                   % the offset f, at z = f, between the RF steps
%!   M = SimEnsemble(SpinTable('r', [0 * f', 0 * f', f']), model);
%!   zf = exp(-2i * pi * f * dt);
%!   a = polyval(fliplr(d.alpha), zf);
%!   b = zf .* polyval(fliplr(d.beta), zf);
%!   assert(M(4, :) + 1i * M(5, :), 2 * conj(a) .* b, 1e-12);
%!   assert(M(6, :), abs(a) .^ 2 - abs(b) .^ 2, 1e-12);
%! end
%!test
%! % A refocusing pulse for a spin echo, with its slice gradient: across the
%! % slice the refocused part beta^2 keeps its ripples and, for a linear-phase
%! % pulse, one phase (the gradient's dephasing before the centre undone
%! % after it), and the slice sits where z*Gz is the passband.
%! thk = 4e-3;
%! [p, d] = SlrPulse(180, 3e-3, 240, 6, 'Type', 'refocusing', 'SliceThickness', thk);
%! assert(p.Gz, 2000 / thk + zeros(1, 240), 1e-9);
%! z = linspace(-2, 2, 801)' * thk;
%! X = SimEnsemble(SpinTable('r', [0 * z, 0 * z, z], 'M', [1 0 0]), p);
%! Y = SimEnsemble(SpinTable('r', [0 * z, 0 * z, z], 'M', [0 1 0]), p);
%! c2 = (X(4, :) + 1i * X(5, :) + 1i * (Y(4, :) + 1i * Y(5, :))) / 2;
%! inside = abs(z') <= d.passband / d.Gz;
%! outside = abs(z') >= d.stopband / d.Gz;
%! assert(all(abs(c2(inside)) >= 0.99) && all(abs(c2(outside)) <= 0.01));
%! assert(max(abs(angle(c2(inside) / c2(401)))) < 1e-9);
%!test
%! % The phases: a minimum-phase pulse has its energy late and leaves the
%! % least phase across the passband at its end; the maximum-phase one is
%! % its time reverse; a linear-phase one is symmetric. Each turns +z
%! % towards +y at the centre and is real.
%! tp = 4e-3; N = 200;
%! f = linspace(-2000, 2000, 801)';
%! centre = zeros(1, 3);
%! spread = zeros(1, 3);
%! names = {'linear', 'minimum', 'maximum'};
%! for k = 1:3
%!   [p, d] = SlrPulse(90, tp, N, 6, 'Phase', names{k});
%!   assert(p.RFphase, zeros(1, N));
%!   if k == 1
%!     assert(p.RFamp, fliplr(p.RFamp), 1e-9 * max(p.RFamp));
%!   end
%!   centre(k) = sum(((1:N) - 0.5) .* p.RFamp .^ 2) / sum(p.RFamp .^ 2) / N;
%!   M = SimEnsemble(SpinTable('cs', f), p);
%!   m = M(4, :) + 1i * M(5, :);
%!   assert(angle(m(401)), pi / 2, 1e-9);
%!   u = unwrap(angle(m(abs(f') <= d.passband)));
%!   spread(k) = max(u) - min(u);
%!   if k == 3
%!     assert(p.RFamp, fliplr(minimum.RFamp), 1e-9 * max(p.RFamp));
%!   end
%!   minimum = p;
%! end
%! assert(abs(centre(1) - 0.5) < 1e-9);
%! assert(centre(2) > 0.7 && centre(3) < 0.3);
%! assert(spread(2) < 0.6 * spread(1) && spread(1) < spread(3));
%!error id=SlrPulse:nargin SlrPulse(90, 2e-3, 200)
%!error id=SlrPulse:outOfRange SlrPulse(0, 2e-3, 200, 6)
%!error id=SlrPulse:outOfRange SlrPulse(190, 2e-3, 200, 6)
%!error id=SlrPulse:outOfRange SlrPulse(90, 2e-3, 4, 2)
%!error id=SlrPulse:outOfRange SlrPulse(90, 2e-3, 200, 1)
%!error id=SlrPulse:outOfRange SlrPulse(90, 2e-3, 20, 19)
%!error id=SlrPulse:outOfRange SlrPulse(90, 2e-3, 200, 6, 'Ripple', [0.01 0])
%!error id=SlrPulse:outOfRange SlrPulse(90, 2e-3, 200, 6, 'SliceThickness', 0)
%!error id=SlrPulse:notScalar SlrPulse(90, 2e-3, 200, 6, 'SliceThickness', [1 2])
%!error id=SlrPulse:notFinite SlrPulse(90, NaN, 200, 6)
%!error id=SlrPulse:outOfRange SlrPulse(90, 1e-310, 200, 6)
%!error id=SlrPulse:outOfRange SlrPulse(90, 1e-300, 200, 6, 'SliceThickness', 1e-10)
%!error id=SlrPulse:badOption SlrPulse(90, 2e-3, 200, 6, 'Kind', 'inversion')
%!error id=SlrPulse:badOption SlrPulse(90, 2e-3, 200, 6, 'Type', 'adiabatic')
%!error id=SlrPulse:badOption SlrPulse(90, 2e-3, 200, 6, 'Phase')
%!error id=SlrPulse:badOption SlrPulse(90, 2e-3, 200, 6, 'Ripple', 0.01)
