function varargout = JoinPulses(varargin)
% Play RF pulses one after another, as one pulse record, in the parts' units (Hz, s, rad).
%
%   pulse = JoinPulses(p1, p2, ...)
%
%   The steps of p1, then those of p2, and so on: every waveform (RFamp,
%   RFphase, Gx, Gy, Gz) of the parts is concatenated into one row, each
%   part giving the N steps its RFamp's column count says. Carried through
%   the joined pulse, spins end as they would carried through the parts
%   one after the other.
%
%   The step lengths: where every part has steps of the same length dt (to
%   1e-12 of it: tp/N rounds differently for different N), the result's tp
%   is the scalar total duration, its steps dt long. Where they differ, its
%   tp is a 1 x N row holding each step's duration, for functions that take
%   steps of different lengths. A part's tp is either its total duration
%   (N equal steps) or such a row of N step durations. Parts of no step are
%   left out.
%
%   Input
%     p1, p2  pulse records (structs with fields tp, RFamp, RFphase, Gx,
%             Gy, Gz, in any order; other fields are not read), any number
%             of them. Multi-channel pulses (one element per transmit
%             channel, for SimEnsembleMultiTx) are joined channel by
%             channel; every part then has the same number of elements.
%
%   Output
%     pulse  the joined pulse record (as many elements as the parts have),
%            fields in the order every function reads: tp (scalar, or a
%            1 x N row of step durations, s), RFamp, RFphase, Gx, Gy, Gz
%            (1 x N rows)
%
%   Example: a slice-selective 90 degree pulse, its rephasing lobe, a wait
%     p = SincPulse(90, 2e-3, 200, 6, 5e-3);
%     rephase = DelayPulse(1e-3, 100);
%     rephase.Gz(:) = -p.Gz(1);
%     pulse = JoinPulses(p, rephase, DelayPulse(3e-3, 300));
%     pulse.tp     % 6e-3, in 600 steps of 10 us
%
%   Errors carry identifiers JoinPulses:<reason>: nargin (no argument),
%   nargout (more than one result), outOfMemory (a joined pulse larger than
%   memory), notStruct (a part that is not a struct), missingField, badShape (parts
%   of different element counts, a tp that is neither a scalar nor one
%   value per step), notDouble (a field that is not a real double array),
%   tooShort (a waveform of fewer values than steps), notFinite and
%   outOfRange (a tp that is NaN, infinite or negative).
%
%   See also HardPulse, SincPulse, GaussPulse, DelayPulse, SimEnsemble.
  varargout = run_builder('JoinPulses', @build, Inf, '(p1, p2, ...)', nargout, varargin);
end

function pulse = build(varargin)
  if nargin < 1
    error('JoinPulses:nargin', 'JoinPulses: at least 1 argument is needed (p1, p2, ...), 0 given');
  end
  names = {'tp', 'RFamp', 'RFphase', 'Gx', 'Gy', 'Gz'};
  C = numel(varargin{1});
  for k = 1:nargin
    check_part(varargin{k}, k, names, C);
  end
  pulse = struct('tp', cell(1, C), 'RFamp', [], 'RFphase', [], 'Gx', [], 'Gy', [], 'Gz', []);
  for c = 1:C
    durations = [];
    total = 0;
    rows = cell(nargin, 5);
    for k = 1:nargin
      part = varargin{k}(c);
      N = size(part.RFamp, 2);
      [d, t] = step_durations(part.tp, N, k, c);
      durations = [durations, d];
      total = total + t;
      for f = 1:5
        w = part.(names{f + 1});
        if numel(w) < N
          error('JoinPulses:tooShort', 'JoinPulses: %s: field ''%s'' has %d values, %d are needed (one per step)', ...
                part_name(k, c), names{f + 1}, numel(w), N);
        end
        rows{k, f} = reshape(w(1:N), 1, N);
      end
    end
    if isempty(durations) || max(abs(durations - durations(1))) <= 1e-12 * max(abs(durations))
      pulse(c).tp = total;
    else
      pulse(c).tp = durations;
    end
    for f = 1:5
      pulse(c).(names{f + 1}) = [zeros(1, 0), rows{:, f}];
    end
  end
end

function check_part(p, k, names, C)
  if ~isstruct(p)
    error('JoinPulses:notStruct', 'JoinPulses: argument %d (p%d) is a %s, a pulse struct is needed', ...
          k, k, class(p));
  end
  if numel(p) ~= C
    error('JoinPulses:badShape', ['JoinPulses: argument %d (p%d) has %d elements and argument 1 %d: ' ...
          'multi-channel pulses are joined channel by channel'], k, k, numel(p), C);
  end
  for f = 1:numel(names)
    if ~isfield(p, names{f})
      error('JoinPulses:missingField', 'JoinPulses: argument %d (p%d) has no field ''%s''', k, k, names{f});
    end
    for c = 1:C
      v = p(c).(names{f});
      if ~isa(v, 'double') || ~isreal(v) || issparse(v)
        error('JoinPulses:notDouble', 'JoinPulses: %s: field ''%s'' is a %s, a real double array is needed', ...
              part_name(k, c), names{f}, class(v));
      end
    end
  end
end

function [d, total] = step_durations(tp, N, k, c)
  % The duration of each of the part's N steps, and its total duration.
  if any(~isfinite(tp(:)))
    error('JoinPulses:notFinite', 'JoinPulses: %s: field ''tp'' is not finite, a finite duration is needed', ...
          part_name(k, c));
  end
  if any(tp(:) < 0)
    error('JoinPulses:outOfRange', 'JoinPulses: %s: field ''tp'' is negative, a duration of 0 s or more is needed', ...
          part_name(k, c));
  end
  if N == 0
    d = zeros(1, 0);
    total = 0;
  elseif numel(tp) == 1
    d = tp / N + zeros(1, N);
    total = tp;
  elseif numel(tp) == N
    d = reshape(tp, 1, N);
    total = sum(d);
  else
    error('JoinPulses:badShape', ['JoinPulses: %s: field ''tp'' has %d values for %d steps: ' ...
          'a total duration or one duration per step is needed'], part_name(k, c), numel(tp), N);
  end
end

function text = part_name(k, c)
  % "pulse 2" for argument 2, "pulse 2, channel 3" for an element beyond the first.
  if c == 1
    text = sprintf('pulse %d', k);
  else
    text = sprintf('pulse %d, channel %d', k, c);
  end
end

%!shared table, a, b, c
%! % Spins of several offsets and relaxation times, as a spin table.
%! n = 5;
%! table = [zeros(2, n); linspace(-4e-3, 4e-3, n); zeros(2, n); ones(1, n); ...
%!          [0 30 -60 100 0]; [Inf 0.5 0.3 1 0.05]; [Inf 0.05 0.02 0.1 0.01]; ones(2, n); zeros(1, n)];
%! a = SincPulse(90, 2e-3, 200, 6, 5e-3);
%! b = DelayPulse(1e-3, 100);
%! b.Gz(:) = -a.Gz(1);
%! c = HardPulse(180, 5e-4, 50, pi / 2);
%!test
%! % Steps of one length: the joined pulse carries the spins as the parts do
%! % one after the other (to rounding: tp/N of the whole and of each part
%! % round differently).
%! p = JoinPulses(a, b, c, DelayPulse(2e-3, 200));
%! assert(p.tp, 5.5e-3, 1e-18);
%! assert(size(p.RFamp), [1 550]);
%! parts = SimEnsemble(SimEnsemble(SimEnsemble(SimEnsemble(table, a), b), c), DelayPulse(2e-3, 200));
%! assert(SimEnsemble(table, p), parts, 1e-12);
%! [Mx, My, Mz] = TraceSpin(20, [0 0 1e-3], [0 0 1], JoinPulses(a, b, c));
%! [x1, y1, z1] = TraceSpin(20, [0 0 1e-3], [0 0 1], a);
%! [x2, y2, z2] = TraceSpin(20, [0 0 1e-3], [x1(end) y1(end) z1(end)], JoinPulses(b, c));
%! assert([Mx; My; Mz], [x1, x2(2:end); y1, y2(2:end); z1, z2(2:end)], 1e-12);
%!test
%! % The waveforms are the parts' samples in order, as rows; the fields stand
%! % in the order every function reads; a part of no step is left out.
%! p = JoinPulses(a, DelayPulse(0, 1), c);
%! q = JoinPulses(a, c);
%! assert(fieldnames(p), {'tp'; 'RFamp'; 'RFphase'; 'Gx'; 'Gy'; 'Gz'});
%! assert(q.RFamp, [a.RFamp, c.RFamp]);
%! assert(q.RFphase, [a.RFphase, c.RFphase]);
%! assert(q.Gz, [a.Gz, c.Gz]);
%! e = DelayPulse(1e-3);
%! e.RFamp = zeros(1, 0);
%! r = JoinPulses(a, e, b);
%! assert(r.tp, 3e-3, 1e-18);
%! assert(numel(r.RFamp), 300);
%!test
%! % Steps of different lengths: tp becomes the row of step durations.
%! p = JoinPulses(HardPulse(90, 1e-3, 10), DelayPulse(5e-3, 5), HardPulse(90, 1e-3, 10));
%! assert(size(p.tp), [1 25]);
%! assert(p.tp, [1e-4 * ones(1, 10), 1e-3 * ones(1, 5), 1e-4 * ones(1, 10)], 1e-18);
%! assert(p.RFamp, [250 * ones(1, 10), zeros(1, 5), 250 * ones(1, 10)], 1e-9);
%! % A part that already has a row tp keeps its durations; a column
%! % waveform or one longer than the steps gives its first N samples.
%! q = JoinPulses(p, DelayPulse(1e-3, 10));
%! assert(q.tp, [p.tp, 1e-4 * ones(1, 10)], 1e-18);
%! s = struct('RFamp', [1 2 3], 'tp', 3e-4, 'RFphase', [0; 1; 2], 'Gx', zeros(1, 5), ...
%!            'Gy', zeros(3, 1), 'Gz', [5 6 7 8], 'note', 'ignored');
%! r = JoinPulses(s, HardPulse(90, 1e-4, 1));
%! assert(r.tp, 4e-4, 1e-18);
%! assert(r.RFphase, [0 1 2 0]);
%! assert(r.Gz, [5 6 7 0]);
%!test
%! % Multi-channel pulses are joined channel by channel.
%! two = [HardPulse(45, 1e-3, 10), HardPulse(45, 1e-3, 10, pi / 2)];
%! p = JoinPulses(two, [DelayPulse(1e-3, 10), DelayPulse(1e-3, 10)]);
%! assert(size(p), [1 2]);
%! assert(p(2).RFphase, [pi / 2 * ones(1, 10), zeros(1, 10)]);
%! spins = [0 0 0, 0 0 1, 0, Inf, Inf, 1, 1, 1, 0]';   % B1 of both channels 1
%! assert(SimEnsembleMultiTx(spins, p), ...
%!        SimEnsembleMultiTx(SimEnsembleMultiTx(spins, two), [DelayPulse(1e-3, 10), DelayPulse(1e-3, 10)]), 1e-12);
%!error id=JoinPulses:nargin JoinPulses()
%!error id=JoinPulses:notStruct JoinPulses(HardPulse(90, 1e-3, 10), 5)
%!error id=JoinPulses:missingField JoinPulses(rmfield(HardPulse(90, 1e-3, 10), 'Gy'))
%!error id=JoinPulses:badShape JoinPulses(HardPulse(90, 1e-3, 10), [DelayPulse(1), DelayPulse(1)])
%!error id=JoinPulses:badShape JoinPulses(setfield(HardPulse(90, 1e-3, 10), 'tp', [1 2] * 1e-3))
%!error id=JoinPulses:tooShort JoinPulses(setfield(HardPulse(90, 1e-3, 10), 'Gx', [0 0]))
%!error id=JoinPulses:notDouble JoinPulses(setfield(HardPulse(90, 1e-3, 10), 'RFamp', single(ones(1, 10))))
%!error id=JoinPulses:notFinite JoinPulses(setfield(HardPulse(90, 1e-3, 10), 'tp', NaN))
%!error id=JoinPulses:outOfRange JoinPulses(setfield(HardPulse(90, 1e-3, 10), 'tp', -1))
