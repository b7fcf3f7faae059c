function varargout = AdiabaticPulse(varargin)
% Adiabatic inversion pulse (hyperbolic secant) as a pulse record: bandwidth and peak in Hz, RF phase in rad.
%
%   pulse = AdiabaticPulse(tp, N, bandwidth, peak)
%   pulse = AdiabaticPulse(..., 'Type', type, 'Order', n)
%   [pulse, design] = AdiabaticPulse(...)
%
%   A hyperbolic-secant (HS) pulse: the amplitude peak*sech(beta*tau^n),
%   tau = 2*t/tp - 1 running from -1 to 1 over the pulse, beta =
%   asech(0.01) (the ends at 1 percent of the peak), and the RF's
%   frequency swept from -bandwidth/2 to +bandwidth/2 in proportion to the
%   integral of the amplitude squared: for HS1 (n = 1) that is
%   (bandwidth/2)*tanh(beta*tau)/tanh(beta), for HSn the flatter-topped pulse of
%   Tannus and Garwood. The sweep is the RF phase (rad) the steps play,
%   -2*pi times the integral of the frequency from the centre, so that in
%   the toolbox's sense of precession an RF at frequency f is on resonance
%   with a spin of offset f. Each spin of offset f within the sweep meets
%   resonance once, and is inverted when it follows its effective field.
%
%   The adiabatic condition. Because the sweep runs with the amplitude
%   squared, every spin in the band crosses resonance with the same
%   adiabaticity, the ratio of the RF's angular frequency squared to the
%   sweep's rate there:
%     Q = pi*(B1*peak)^2*tp*I/bandwidth,  I = integral of sech(beta*tau^n)^2
%   over tau from -1 to 1 (I = 2*tanh(beta)/beta, about 0.377, for HS1),
%   B1 the spin's transmit scale. With Q from 4 to 64 (peak*B1 from
%   design.threshold, about 1.84*sqrt(bandwidth/tp) Hz for HS1, to 4 times
%   it) the pulse inverts to Mz <= -0.99 over
%   |f| <= bandwidth/2 - (3 + 1.25*n)/tp (design.band): a B1 scale of 0.5
%   to 2 of a peak twice the threshold. Higher orders lose more of the
%   sweep's edges; at yet higher B1 the edges erode slowly (the RF is
%   still strong there as the sweep ends). Without relaxation; T2 of the
%   order of tp spoils the inversion.
%
%   Input
%     tp         duration, s, more than 0
%     N          number of steps, a whole number of 1 or more
%     bandwidth  the frequency sweep, Hz, more than 0 and less than N/tp
%                (the steps' own bandwidth)
%     peak       the peak RF amplitude, Hz, more than 0
%     Type, type  option 'Type' (names in any case): 'HS1' (default) or
%                'HSn'
%     Order, n   option 'Order': n of HSn, a whole number of 1 or more
%                (default 4; HS1 is order 1)
%
%   Output
%     pulse   the pulse record every function takes: a struct with fields
%             tp (the scalar tp), RFamp (1 x N, Hz), RFphase (1 x N, rad),
%             Gx, Gy, Gz (1 x N zeros)
%     design  a struct with fields Q (the adiabaticity at B1 = 1, as
%             above), threshold (the peak of Q = 4, Hz), band (the half
%             width of the band inverted to 0.99 for Q from 4 to 64, Hz;
%             0 where the pulse leaves none), beta, order, and frequency (1 x N, the
%             RF's frequency at the step centres, Hz)
%
%   Example: a 10 ms inversion of 2 kHz, twice over threshold
%     [p, d] = AdiabaticPulse(10e-3, 1000, 2000, 1);
%     p = AdiabaticPulse(10e-3, 1000, 2000, 2 * d.threshold);
%     f = linspace(-2000, 2000, 401);
%     out = SimEnsemble(SpinTable('cs', f'), p);
%     plot(f, out(6, :));                      % Mz
%
%   Errors carry identifiers AdiabaticPulse:<reason>: nargout (more than
%   two results), outOfMemory (N steps larger than memory), nargin (fewer
%   than four arguments), notScalar (an argument that is not a real double
%   scalar), notFinite (NaN or Inf), outOfRange (tp, bandwidth or peak not
%   more than 0, N or the order not a whole number of 1 or more, a sweep
%   beyond the steps' bandwidth N/tp, a peak so high that Q lies beyond the
%   largest double), badOption (an unknown option, a pair without its
%   value, a 'Type' other than HS1 and HSn, an order other than 1 for HS1).
%
%   See also SlrPulse, SincPulse, MultibandPulse, SimEnsemble.
  varargout = run_builder('AdiabaticPulse', @build, Inf, '', nargout, varargin, 2);
end

function [pulse, design] = build(tp, N, bandwidth, peak, varargin)
  if nargin < 4
    error('AdiabaticPulse:nargin', ['AdiabaticPulse: 4 arguments or more are needed ' ...
          '(tp, N, bandwidth, peak, options), %d given'], nargin);
  end
  tp = pulse_argument('AdiabaticPulse', 1, 'tp', tp, 'positive');
  N = pulse_argument('AdiabaticPulse', 2, 'N', N, 'count');
  bandwidth = pulse_argument('AdiabaticPulse', 3, 'bandwidth', bandwidth, 'positive');
  peak = pulse_argument('AdiabaticPulse', 4, 'peak', peak, 'positive');
  [opt, at] = pulse_options('AdiabaticPulse', varargin, 5, struct('Type', 'HS1', 'Order', []));
  type = option_choice('AdiabaticPulse', 'Type', at.Type, opt.Type, {'HS1', 'HSn'});
  n = 1;
  if ~isempty(opt.Order) || at.Order > 0
    n = pulse_argument('AdiabaticPulse', at.Order, 'Order', opt.Order, 'count');
    if strcmp(type, 'HS1') && n ~= 1
      error('AdiabaticPulse:badOption', ['AdiabaticPulse: argument %d (option ''Order'') is %d, ' ...
             'HS1 is of order 1 (''Type'', ''HSn'' takes other orders)'], at.Order, n);
    end
  elseif strcmp(type, 'HSn')
    n = 4;
  end
  if bandwidth * (tp / N) >= 1
    error('AdiabaticPulse:outOfRange', ['AdiabaticPulse: argument 3 (bandwidth) is %g Hz, ' ...
           'beyond the %g Hz that %d steps of %g s can sweep; more steps are needed'], ...
          bandwidth, N / tp, N, tp / N);
  end

  beta = asech(0.01);
  dt = tp / N;
  tau = ((1:N) - 0.5) / N * 2 - 1;
  A = sech(beta * tau .^ n);
  % The sweep in proportion to the running integral of A^2, from its
  % integral over the whole pulse (fine quadrature, so that the frequency
  % does not depend on N).
  u = linspace(-1, 1, 20001);
  w = sech(beta * u .^ n) .^ 2;
  I = trapz(u, w);
  run = cumtrapz(u, w) / I;
  frequency = bandwidth * (interp1(u, run, tau) - 0.5);
  % The phase at each step's centre, -2*pi times the integral of the
  % frequency from the pulse's centre (the midpoint rule at N steps).
  phase = -2 * pi * dt * (cumsum(frequency) - frequency / 2);
  centre = interp1([-1, tau, 1], [phase(1), phase, phase(end)], 0);
  phase = phase - centre;
  Q = pi * peak ^ 2 * tp * I / bandwidth;
  threshold = sqrt(4 * bandwidth / (pi * tp * I));
  if ~isfinite(Q)
    error('AdiabaticPulse:outOfRange', ['AdiabaticPulse: argument 4 (peak) is %g Hz: the ' ...
           'adiabaticity pi*peak^2*tp*I/bandwidth of this pulse (tp %g s, bandwidth %g Hz) ' ...
           'lies beyond the largest double'], peak, tp, bandwidth);
  end
  z = zeros(1, N);
  pulse = struct('tp', tp, 'RFamp', peak * A, 'RFphase', phase, 'Gx', z, 'Gy', z, 'Gz', z);
  design = struct('Q', Q, 'threshold', threshold, 'band', max(0, bandwidth / 2 - (3 + 1.25 * n) / tp), ...
                  'beta', beta, 'order', n, 'frequency', frequency);
end

%!test
%! % The adiabatic condition as the help states it: with the peak twice the
%! % threshold, HS1 inverts to Mz <= -0.99 at every B1 scale from 0.5 (Q = 4)
%! % to 2 (Q = 64), over the band it states, for short and long pulses,
%! % and HSn of orders 2 to 8.
%! cases = {'HS1', 10e-3, 1000, 2000, 1
%!          'HS1', 4e-3, 400, 3000, 1
%!          'HS1', 20e-3, 2000, 1000, 1
%!          'HSn', 10e-3, 1000, 2000, 2
%!          'HSn', 10e-3, 1000, 4000, 4
%!          'HSn', 10e-3, 2000, 8000, 8};
%! for c = 1:size(cases, 1)
%!   [type, tp, N, bw, n] = cases{c, :};
%!   [~, d] = AdiabaticPulse(tp, N, bw, 1, 'Type', type, 'Order', n);
%!   [p, d] = AdiabaticPulse(tp, N, bw, 2 * d.threshold, 'Type', type, 'Order', n);
%!   assert(d.Q, 16, 1e-9);
%!   assert(d.band > 0);
%!   f = linspace(-d.band, d.band, 201)';
%!   for B1 = [0.5 0.7 1 1.4 2]
%!     out = SimEnsemble(SpinTable('cs', f, 'B1', B1), p);
%!     assert(max(out(6, :)) <= -0.99, '%s (%d), %g ms, %g Hz, B1 %g: Mz %g', type, n, 1e3 * tp, ...
%!            bw, B1, max(out(6, :)));
%!   end
%! end
%!test
%! % Below the threshold the inversion fails at the centre: the condition is
%! % not idle. Far outside the sweep the spins are left alone.
%! [~, d] = AdiabaticPulse(10e-3, 1000, 2000, 1);
%! p = AdiabaticPulse(10e-3, 1000, 2000, 0.3 * d.threshold);
%! out = SimEnsemble(SpinTable('cs', 0), p);
%! assert(out(6) > -0.99);
%! p = AdiabaticPulse(10e-3, 1000, 2000, 2 * d.threshold);
%! out = SimEnsemble(SpinTable('cs', [-30000; 30000]), p);
%! assert(min(out(6, :)) > 0.99);
%!test
%! % The record: the amplitude sech(beta*tau) symmetric about the centre,
%! % 1 percent of the peak at the ends of tau; the phase the integral of the
%! % sweep (bandwidth/2)*tanh(beta*tau) from the centre, in closed form for
%! % HS1: -2*pi*(bandwidth/2)*(tp/2)*log(cosh(beta*tau))/beta, to the
%! % midpoint rule's error; HSn flatter in the middle.
%! tp = 8e-3; N = 800; bw = 2500;
%! [p, d] = AdiabaticPulse(tp, N, bw, 500);
%! tau = ((1:N) - 0.5) / N * 2 - 1;
%! assert(fieldnames(p), {'tp'; 'RFamp'; 'RFphase'; 'Gx'; 'Gy'; 'Gz'});
%! assert(p.RFamp, 500 * sech(d.beta * tau), 1e-9);
%! assert(sech(d.beta), 0.01, 1e-12);
%! assert(d.frequency, bw / 2 * tanh(d.beta * tau) / tanh(d.beta), 1e-6 * bw);
%! exact = -2 * pi * (bw / 2) * (tp / 2) * log(cosh(d.beta * tau)) / d.beta / tanh(d.beta);
%! assert(p.RFphase, exact, 1e-4 * max(abs(exact)));
%! q = AdiabaticPulse(tp, N, bw, 500, 'Type', 'HSn', 'Order', 8);
%! assert(q.RFamp(N / 4) > p.RFamp(N / 4));
%!test
%! % In the toolbox's sense of precession an RF at frequency f is on
%! % resonance with the offset f: a pulse of constant amplitude whose phase
%! % runs as -2*pi*f*t turns the spin of offset f as a hard pulse turns a
%! % spin on resonance (the sign the sweep's phase uses).
%! t = ((1:100) - 0.5) * 1e-5;
%! p = HardPulse(90, 1e-3, 100);
%! p.RFphase = -2 * pi * 300 * t;
%! out = SimEnsemble(SpinTable('cs', 300), p);
%! assert(out(6), 0, 1e-3);
%!error id=AdiabaticPulse:nargin AdiabaticPulse(1e-2, 1000, 2000)
%!error id=AdiabaticPulse:outOfRange AdiabaticPulse(1e-2, 1000, 0, 500)
%!error id=AdiabaticPulse:outOfRange AdiabaticPulse(1e-2, 1000, 2000, -5)
%!error id=AdiabaticPulse:outOfRange AdiabaticPulse(1e-2, 10, 2000, 500)
%!error id=AdiabaticPulse:outOfRange AdiabaticPulse(1e-2, 1000, 2000, 1e300)
%!error id=AdiabaticPulse:outOfRange AdiabaticPulse(1e-2, 1000, 2000, 500, 'Type', 'HSn', 'Order', 0)
%!error id=AdiabaticPulse:notScalar AdiabaticPulse(1e-2, 1000, [1 2], 500)
%!error id=AdiabaticPulse:notFinite AdiabaticPulse(Inf, 1000, 2000, 500)
%!error id=AdiabaticPulse:badOption AdiabaticPulse(1e-2, 1000, 2000, 500, 'Type', 'WURST')
%!error id=AdiabaticPulse:badOption AdiabaticPulse(1e-2, 1000, 2000, 500, 'Order', 4)
%!error id=AdiabaticPulse:badOption AdiabaticPulse(1e-2, 1000, 2000, 500, 'Sweep', 4)
