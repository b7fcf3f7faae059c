function varargout = DelayPulse(varargin)
% Free precession and relaxation with RF and gradients off, as a pulse record: tp in s.
%
%   pulse = DelayPulse(tp)
%   pulse = DelayPulse(tp, N)
%
%   A wait of tp seconds in N equal steps: no RF, no gradient, so each spin
%   precesses at its own offset (cs + B0) and relaxes. With a constant
%   field the steps are exact, so one step (the default) gives the same
%   magnetisation as many; more steps give a signal or trajectory sampled
%   more finely, or a step length that matches the pulses it is joined to
%   (JoinPulses). Gradients may be set afterwards, e.g. for a spoiler or a
%   rephasing lobe: pulse.Gz(:) = G.
%
%   Input
%     tp  duration, s, 0 or more
%     N   number of steps, a whole number of 1 or more (default 1)
%
%   Output
%     pulse  the pulse record every function takes: a struct with fields
%            tp (the scalar tp), and RFamp, RFphase, Gx, Gy, Gz, each
%            1 x N zeros
%
%   Example: a spin echo, 90x - 5 ms - 180y - 5 ms
%     pulse = JoinPulses(HardPulse(90, 1e-4, 10), DelayPulse(5e-3, 500), ...
%                        HardPulse(180, 2e-4, 20, pi / 2), DelayPulse(5e-3, 500));
%
%   Errors carry identifiers DelayPulse:<reason>: nargin (no argument, or
%   more than two), nargout (more than one result), notScalar (an argument
%   that is not a real double scalar), notFinite (NaN or Inf), outOfRange (a
%   negative tp, N not a whole number of 1 or more), outOfMemory (N steps
%   larger than memory).
%
%   See also HardPulse, SincPulse, GaussPulse, JoinPulses, RecordPrecession.
  varargout = run_builder('DelayPulse', @build, 2, '(tp, N)', nargout, varargin);
end

function pulse = build(tp, N)
  if nargin < 1
    error('DelayPulse:nargin', 'DelayPulse: 1 or 2 arguments are needed (tp, N), 0 given');
  end
  if nargin < 2
    N = 1;
  end
  tp = pulse_argument('DelayPulse', 1, 'tp', tp, 'nonnegative');
  N = pulse_argument('DelayPulse', 2, 'N', N, 'count');
  z = zeros(1, N);
  pulse = struct('tp', tp, 'RFamp', z, 'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', z);
end

%!test
%! % Free precession and relaxation in closed form, for several offsets and
%! % relaxation times: Mx + i*My turns as exp(-2i*pi*(cs + B0)*t) and decays
%! % by exp(-t/T2); Mz recovers towards M0 by exp(-t/T1).
%! t = 3e-3;
%! cs = [0 50 -120 400]; B0 = [0 10 0 -30]; T1 = [Inf 0.5 1 0.02]; T2 = [Inf 0.05 0.01 0.02];
%! n = numel(cs);
%! M = [1 0 0.2; 0.3 -0.8 0.5; 0 1 -1; 0.6 0.6 0]';
%! table = [zeros(3, n); M; cs; T1; T2; ones(2, n); B0];
%! for N = [1 7 100]
%!   out = SimEnsemble(table, DelayPulse(t, N));
%!   f = cs + B0;
%!   Mxy = (M(1, :) + 1i * M(2, :)) .* exp(-2i * pi * f * t) .* exp(-t ./ T2);
%!   Mz = (M(3, :) - 1) .* exp(-t ./ T1) + 1;
%!   assert(out(4:6, :), [real(Mxy); imag(Mxy); Mz], 1e-12);
%! end
%!test
%! % The record, and a delay of no length, which changes nothing.
%! p = DelayPulse(2e-3, 4);
%! assert(fieldnames(p), {'tp'; 'RFamp'; 'RFphase'; 'Gx'; 'Gy'; 'Gz'});
%! assert(p.tp, 2e-3);
%! assert([p.RFamp; p.RFphase; p.Gx; p.Gy; p.Gz], zeros(5, 4));
%! p = DelayPulse(1e-3);
%! assert(size(p.RFamp), [1 1]);
%! s = [0 0 0, 0.6 0.8 0, 100, 0.1, 0.1, 1, 1, 0]';
%! assert(SimEnsemble(s, DelayPulse(0, 3)), s);
%!error id=DelayPulse:nargin DelayPulse()
%!error id=DelayPulse:outOfRange DelayPulse(-1e-3)
%!error id=DelayPulse:outOfRange DelayPulse(1e-3, 0)
%!error id=DelayPulse:notFinite DelayPulse(NaN, 4)
%!error id=DelayPulse:notScalar DelayPulse([1 2] * 1e-3)
