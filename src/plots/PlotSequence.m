function [fig, varargout] = PlotSequence(pulse, adc, varargin)
% Draw a sequence over time: RF magnitude and phase, the three gradients, the ADC samples.
%
%   fig = PlotSequence(pulse, adc)
%   fig = PlotSequence(pulse, adc, 'option', value, ...)
%
%   Draws the pulse record (of ReadPulseq, or any pulse of the toolbox) in
%   six panels over a common time axis: the RF amplitude (Hz) and its phase
%   (rad, drawn where the RF is on; the RFphase that the simulation plays,
%   which for ReadPulseq is the file's phase reversed), Gx, Gy and Gz
%   (kHz/m; mT/m is kHz/m divided by 42.577 for protons), and the ADC
%   samples, each a mark at its time and receiver phase. Each step of the pulse is drawn as what it
%   is, a constant value over the step's length, so steps at a sequence's
%   events show as the piecewise-constant waveform that the simulation
%   plays, not as a line joining their values.
%
%   Input
%     pulse  a pulse record: tp (one duration, N equal steps, or a 1 x N
%            row of step lengths, s), RFamp, RFphase, Gx, Gy, Gz (1 x N); of
%            a pulse of several transmit channels (1 x C), channel 1's RF
%     adc    the ADC samples, a struct with rows t (s) and phase (rad),
%            as ReadPulseq gives them; [] for none
%     option, value  pairs, any of
%              'Time'    [t0 t1], the time window to draw, s (default the
%                        whole pulse)
%              'Blocks'  [b0 b1], the blocks to draw (block numbers of
%                        info.blocks), with 'Info'
%              'Info'    the info of ReadPulseq, for 'Blocks'
%              'Figure'  a figure to draw into (default a new one)
%
%   Output
%     fig    the figure drawn (its axes carry the tags 'rf', 'phase',
%            'gx', 'gy', 'gz', 'adc')
%
%   Errors carry identifiers PlotSequence:<reason>: nargin, nargout, notStruct (the
%   pulse or adc not a struct), missingField (a field not there, named),
%   badShape (rows of other lengths than the steps), badOption (an option
%   not listed or a bad value, named; 'Blocks' without 'Info', blocks not
%   in it), emptyWindow (no step in the window).
%
%   Example: a sequence file's first blocks
%     [pulse, adc, info] = ReadPulseq(file, 'Step', 'events');
%     PlotSequence(pulse, adc, 'Blocks', [1 5], 'Info', info);
%
%   See also PlotKspace, ReadPulseq.

  if nargout > 1
    error('PlotSequence:nargout', 'PlotSequence: gives 1 result, %d requested', nargout);
  end
  if nargin < 2
    error('PlotSequence:nargin', 'PlotSequence: at least 2 arguments are needed (pulse, adc), %d given', nargin);
  end
  [t, rows] = pulse_steps('PlotSequence', pulse);
  [window, fig] = sequence_options(varargin, t);
  adc = adc_rows('PlotSequence', adc, {'t', 'phase'});
  first = find(t(2:end) > window(1), 1);
  last = find(t(1:end-1) < window(2), 1, 'last');
  if isempty(first) || isempty(last) || first > last
    error('PlotSequence:emptyWindow', 'PlotSequence: no step of the pulse lies in the window [%g %g] s', ...
          window(1), window(2));
  end
  span = first:last;
  edges = min(max(t([span, last + 1]), window(1)), window(2));
  ms = 1e3;
  phase = rows.RFphase;
  phase(rows.RFamp == 0) = NaN;
  panels = {rows.RFamp, 'RF / Hz', 'rf'
            phase, 'RF phase / rad', 'phase'
            rows.Gx / 1e3, 'G_x / (kHz/m)', 'gx'
            rows.Gy / 1e3, 'G_y / (kHz/m)', 'gy'
            rows.Gz / 1e3, 'G_z / (kHz/m)', 'gz'};
  set(0, 'currentfigure', fig);
  clf(fig);
  for p = 1:6
    ax = subplot(6, 1, p);
    if p <= 5
      [x, y] = steps_line(edges, panels{p, 1}(span));
      plot(ax, ms * x, y, 'b-');
      ylim(ax, padded(y));
      ylabel(ax, panels{p, 2}, 'fontsize', 9);
      set(ax, 'tag', panels{p, 3});
    else
      inside = adc.t >= window(1) & adc.t <= window(2);
      plot(ax, ms * adc.t(inside), adc.phase(inside), 'r.');
      ylabel(ax, 'ADC phase / rad', 'fontsize', 9);
      set(ax, 'tag', 'adc');
      xlabel(ax, 't / ms');
    end
    xlim(ax, ms * window);
    grid(ax, 'on');
  end
end

function range = padded(y)
  % The values' range and a twentieth of it either side, so that a value
  % held at the range's end is not hidden under the axes' edge.
  y = y(isfinite(y));
  if isempty(y) || max(y) == min(y)
    range = [-1 1] + [min([y 0]) max([y 0])];
    return;
  end
  range = [min(y) max(y)] + [-1 1] * (max(y) - min(y)) / 20;
end

%!error id=PlotSequence:nargin PlotSequence(struct())
%!error id=PlotSequence:notStruct PlotSequence(1, [])
%!error id=PlotSequence:missingField PlotSequence(struct('tp', 1), [])
