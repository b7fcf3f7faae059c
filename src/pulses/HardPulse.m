function varargout = HardPulse(varargin)
% Rectangular (hard) RF pulse as a pulse record: flip angle in degrees, RF phase in rad.
%
%   pulse = HardPulse(flip, tp, N)
%   pulse = HardPulse(flip, tp, N, phase)
%
%   A constant RF amplitude for tp seconds, in N equal steps, with no
%   gradient: on resonance it turns the magnetisation by flip degrees about
%   the RF field, whose direction in the transverse plane is set by its
%   phase. The toolbox turns M by 2*pi*|B|*dt in a step, so the amplitude is
%   RFamp = flip/360/tp Hz (90 degrees in 1 ms: 250 Hz).
%
%   Input
%     flip   flip angle, degrees, not rad (negative: the other way round)
%     tp     duration, s, more than 0
%     N      number of steps, a whole number of 1 or more
%     phase  RF phase, rad, as every phase in the toolbox (default 0: the
%            field along +x, which turns +z towards +y; pi/2 along +y)
%
%   Output
%     pulse  the pulse record every function takes: a struct with fields
%            tp (the scalar tp), RFamp (1 x N, Hz), RFphase (1 x N, rad),
%            Gx, Gy, Gz (1 x N zeros, Hz per unit of position)
%
%   Example: a 90 degree pulse of 1 ms turns +z to +y
%     spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', Inf, ...
%                   'T2', Inf, 'M0', 1, 'B1', 1, 'B0', 0);
%     out = SimEnsemble(spin, HardPulse(90, 1e-3, 100));
%     out.M        % [0 1 0] to rounding
%
%   Errors carry identifiers HardPulse:<reason>: nargin (fewer than three
%   arguments or more than four), nargout (more than one result), notScalar
%   (an argument that is not a real double scalar), notFinite (NaN or Inf),
%   outOfRange (tp not more than 0, N not a whole number of 1 or more, a
%   pulse so short that its amplitude flip/360/tp lies beyond the largest
%   double), outOfMemory (N steps larger than memory).
%
%   See also SincPulse, GaussPulse, DelayPulse, JoinPulses, SimEnsemble.
  varargout = run_builder('HardPulse', @build, 4, '(flip, tp, N, phase)', nargout, varargin);
end

function pulse = build(flip, tp, N, phase)
  if nargin < 3
    error('HardPulse:nargin', 'HardPulse: 3 or 4 arguments are needed (flip, tp, N, phase), %d given', nargin);
  end
  if nargin < 4
    phase = 0;
  end
  flip = pulse_argument('HardPulse', 1, 'flip', flip, 'any');
  tp = pulse_argument('HardPulse', 2, 'tp', tp, 'positive');
  N = pulse_argument('HardPulse', 3, 'N', N, 'count');
  phase = pulse_argument('HardPulse', 4, 'phase', phase, 'any');
  amplitude = flip / 360 / tp;
  if ~isfinite(amplitude)
    error('HardPulse:outOfRange', ['HardPulse: argument 2 (tp) is %s: the amplitude flip/360/tp ' ...
          'for %s degrees lies beyond the largest double; a longer pulse is needed'], ...
          num2str(tp), num2str(flip));
  end
  % A row a statement: the host stops a call on Ctrl-C between statements.
  z = zeros(1, N);
  RFamp = amplitude + z;
  RFphase = phase + z;
  pulse = struct('tp', tp, 'RFamp', RFamp, 'RFphase', RFphase, 'Gx', z, 'Gy', z, 'Gz', z);
end

%!shared spin
%! spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', Inf, 'T2', Inf, ...
%!               'M0', 1, 'B1', 1, 'B0', 0, 'RS', 1);
%!test
%! % 90 degrees of phase 0 turns +z to +y: all of M transverse.
%! out = SimEnsemble(spin, HardPulse(90, 1e-3, 100));
%! assert(out.M, [0 1 0], 1e-12);
%! assert(abs(out.M(1) + 1i * out.M(2)), 1, 1e-12);
%!test
%! % The flip angle against the rotation about x in closed form, for angles
%! % beyond a half turn and of either sign; the phase turns the axis.
%! for flip = [30 -45 180 270 450]
%!   out = SimEnsemble(spin, HardPulse(flip, 2e-3, 50));
%!   assert(out.M, [0, sind(flip), cosd(flip)], 1e-12);
%! end
%! out = SimEnsemble(spin, HardPulse(90, 1e-3, 10, pi / 2));   % about +y
%! assert(out.M, [-1 0 0], 1e-12);
%!test
%! % The record: the six fields in the order every function reads, rows of N.
%! p = HardPulse(90, 1e-3, 4, 0.3);
%! assert(fieldnames(p), {'tp'; 'RFamp'; 'RFphase'; 'Gx'; 'Gy'; 'Gz'});
%! assert(p.tp, 1e-3);
%! assert(p.RFamp, 250 * ones(1, 4), 1e-9);
%! assert(p.RFphase, 0.3 * ones(1, 4));
%! assert([p.Gx; p.Gy; p.Gz], zeros(3, 4));
%!test
%! % The trajectory turns by the same angle in every step.
%! [Mx, My, Mz] = TraceSpin(0, [0 0 0], [0 0 1], HardPulse(90, 1e-3, 9));
%! assert(atan2(My, Mz), (0:9) * pi / 18, 1e-12);
%!error id=HardPulse:nargin HardPulse(90, 1e-3)
%!error id=HardPulse:outOfRange HardPulse(90, 0, 10)
%!error id=HardPulse:outOfRange HardPulse(90, 1e-3, 2.5)
%!error id=HardPulse:notFinite HardPulse(NaN, 1e-3, 10)
%!error <amplitude flip/360/tp> HardPulse(720, 1e-308, 1)
%!error id=HardPulse:outOfRange HardPulse(-1e300, 1e-306, 3)
%!test
%! % The shortest pulses whose amplitude is a double still build, finite.
%! p = HardPulse(360, 1e-307, 2);
%! assert(p.RFamp, [1e307 1e307], 1e293);
%!error id=HardPulse:notScalar HardPulse([90 180], 1e-3, 10)
%!error id=HardPulse:notScalar HardPulse(90, 1e-3, 10, 1i)
%!demo
%! % Nutation: Mz and My through a 360 degree hard pulse.
%! [Mx, My, Mz] = TraceSpin(0, [0 0 0], [0 0 1], HardPulse(360, 2e-3, 200));
%! t = (0:200) * 1e-5;
%! plot(1e3 * t, My, 1e3 * t, Mz);
%! xlabel('t / ms'); ylabel('magnetisation / M0'); legend('My', 'Mz');
%! title('A 360 degree hard pulse');
