function [fig, varargout] = PlotKspace(adc, varargin)
% Draw the k-space trajectory of a sequence's ADC samples, in 2-D or 3-D, the samples marked.
%
%   fig = PlotKspace(adc)
%   fig = PlotKspace(adc, 'option', value, ...)
%
%   Draws the k-space position of every ADC sample (adc.k, 1/m, as
%   ReadPulseq gives it): each readout (the samples of one block) as a grey
%   line through its samples in time order, each sample a dot coloured by
%   its time (the colour bar in ms), and k = 0 as a cross. In the plane of
%   the two axes along which k varies, or in 3-D where it varies along all
%   three; the axes on a common scale.
%
%   Input
%     adc    the ADC samples, a struct with rows t (1 x K, s) and k (3 x K,
%            1/m) and, to tell readouts apart, block (1 x K)
%     option, value  pairs, any of
%              'Samples'  the samples to draw: indices or a logical row
%                         (default all)
%              'Axes'     the axes to draw along, two or three of 1, 2, 3
%                         (kx, ky, kz; default those along which k varies)
%              'Figure'   a figure to draw into (default a new one)
%
%   Output
%     fig    the figure drawn
%
%   Errors carry identifiers PlotKspace:<reason>: nargin, nargout, notStruct (adc
%   not a struct), missingField (t or k not there), badShape (k not 3 x K
%   for K times), badOption (an option not listed or a bad value, named),
%   emptyWindow (no sample chosen).
%
%   Example: the trajectory of a sequence file
%     [pulse, adc] = ReadPulseq(file, 'Step', 'events');
%     PlotKspace(adc);
%
%   See also PlotSequence, ReadPulseq.

  if nargout > 1
    error('PlotKspace:nargout', 'PlotKspace: gives 1 result, %d requested', nargout);
  end
  if nargin < 1
    error('PlotKspace:nargin', 'PlotKspace: 1 argument or more is needed (adc), none given');
  end
  adc = adc_rows('PlotKspace', adc, {'t', 'k'});
  K = numel(adc.t);
  if size(adc.k, 1) ~= 3 || size(adc.k, 2) ~= K
    error('PlotKspace:badShape', 'PlotKspace: adc.k is %dx%d; it must be 3 x K for the K = %d sample times', ...
          size(adc.k, 1), size(adc.k, 2), K);
  end
  block = 1:K;
  if isfield(adc, 'block') && numel(adc.block) == K
    block = double(adc.block(:).');
  end
  [chosen, dims, fig] = kspace_options(varargin, adc.k);
  if ~any(chosen)
    error('PlotKspace:emptyWindow', 'PlotKspace: no sample is chosen');
  end
  k = adc.k(:, chosen);
  t = 1e3 * adc.t(chosen);
  block = block(chosen);
  % One line per readout: NaN between blocks.
  cut = [find(diff(block) ~= 0), numel(block)];
  from = [1, cut(1:end-1) + 1];
  line = NaN(3, numel(block) + numel(cut));
  for r = 1:numel(cut)
    line(:, from(r) + r - 1:cut(r) + r - 1) = k(:, from(r):cut(r));
  end
  names = {'k_x / (1/m)', 'k_y / (1/m)', 'k_z / (1/m)'};
  set(0, 'currentfigure', fig);
  clf(fig);
  ax = axes('parent', fig);
  grey = [0.7 0.7 0.7];
  hold(ax, 'on');
  if numel(dims) == 3
    plot3(ax, line(dims(1), :), line(dims(2), :), line(dims(3), :), '-', 'color', grey);
    scatter3(ax, k(dims(1), :), k(dims(2), :), k(dims(3), :), 10, t, 'filled');
    plot3(ax, 0, 0, 0, 'kx', 'markersize', 10);
    zlabel(ax, names{dims(3)});
    view(ax, 3);
  else
    plot(ax, line(dims(1), :), line(dims(2), :), '-', 'color', grey);
    scatter(ax, k(dims(1), :), k(dims(2), :), 10, t, 'filled');
    plot(ax, 0, 0, 'kx', 'markersize', 10);
  end
  hold(ax, 'off');
  xlabel(ax, names{dims(1)});
  ylabel(ax, names{dims(2)});
  axis(ax, 'equal');
  grid(ax, 'on');
  bar = colorbar(ax);
  ylabel(bar, 't / ms');
end

%!error id=PlotKspace:nargin PlotKspace()
%!error id=PlotKspace:notStruct PlotKspace(3)
%!error id=PlotKspace:missingField PlotKspace(struct('t', 1))
%!error id=PlotKspace:badShape PlotKspace(struct('t', 1:2, 'k', zeros(3, 3)))
