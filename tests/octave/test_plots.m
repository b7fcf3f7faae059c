% PlotSequence and PlotKspace draw, off screen, what they are given: the
% steps as the piecewise-constant waveform they are (against the pulse's
% rows and step edges), the samples at their times and k-space places, a
% unit on every axis; and write the figures to PNG files through gnuplot.

warning('off', 'Octave:gnuplot-graphics');
warning('off', 'print:nogs');
graphics_toolkit('gnuplot');
folder = tempname();
mkdir(folder);

% A pulse of unequal steps: a hard pulse, then a read gradient, under
% which 8 samples are taken.
pulse = struct('tp', [1e-4 1e-4 2e-4 5e-4 5e-4], 'RFamp', [500 500 0 0 0], 'RFphase', [0 0.5 0 0 0], ...
               'Gx', [0 0 -2e3 1e3 1e3], 'Gy', [0 0 0 0 0], 'Gz', [0 0 3e3 0 0]);
edges = [0 cumsum(pulse.tp)];
adc = struct('t', 4e-4 + (0:7) * 1e-4, 'phase', 0.1 * (1:8), 'block', ones(1, 8), ...
             'k', [-4:3; zeros(2, 8)] * 10);
fig = figure('visible', 'off', 'position', [0 0 800 900]);
assert(PlotSequence(pulse, adc, 'Figure', fig) == fig);
gx = findobj(fig, 'tag', 'gx');
line = get(gx, 'children');
x = get(line, 'xdata');
y = get(line, 'ydata');
assert(x, 1e3 * reshape([edges(1:5); edges(2:6)], 1, []), 1e-12);
assert(y, reshape([pulse.Gx; pulse.Gx], 1, []) / 1e3, 1e-12);
phase = get(get(findobj(fig, 'tag', 'phase'), 'children'), 'ydata');
assert(isnan(phase(5:end)) && ~any(isnan(phase(1:4))));
marks = get(findobj(fig, 'tag', 'adc'), 'children');
assert(get(marks, 'xdata'), 1e3 * adc.t, 1e-12);
assert(get(marks, 'ydata'), adc.phase, 1e-15);
for tag = {'rf', 'phase', 'gx', 'gy', 'gz', 'adc'}
  ax = findobj(fig, 'tag', tag{1});
  assert(~isempty(strfind(get(get(ax, 'ylabel'), 'string'), ' / ')), 'no unit on %s', tag{1});
end
assert(strcmp(get(get(findobj(fig, 'tag', 'adc'), 'xlabel'), 'string'), 't / ms'));
file = fullfile(folder, 'sequence.png');
print(fig, '-dpngcairo', '-r60', file);
assert(dir(file).bytes > 1000);

% A window: only its steps, cut at its edges.
PlotSequence(pulse, adc, 'Figure', fig, 'Time', [1.5e-4 6e-4]);
x = get(get(findobj(fig, 'tag', 'gx'), 'children'), 'xdata');
assert(x([1 end]), [0.15 0.6], 1e-12);
assert(numel(x), 2 * 3);
close(fig);

% A block range of a file read by ReadPulseq: the window from the first
% block's start to the last one's end (blocks 5 to 7: RF, prephasers and
% readout of the second line, 20 s in), its 8 samples marked.
[file, ~] = raw_data_sequence(folder, 'gre.seq', 8, 'cartesian');
[seqPulse, seqAdc, seqInfo] = ReadPulseq(file, 'Step', 'events');
fig = figure('visible', 'off');
PlotSequence(seqPulse, seqAdc, 'Blocks', [5 7], 'Info', seqInfo, 'Figure', fig);
x = get(get(findobj(fig, 'tag', 'gx'), 'children'), 'xdata');
assert(x([1 end]), 1e3 * seqInfo.blockStart([5 8]), 1e-9);
assert(numel(get(get(findobj(fig, 'tag', 'adc'), 'children'), 'xdata')), 8);
close(fig);

% k-space: a 2-D Cartesian set of two lines, then a 3-D spiral.
adc2 = struct('t', (1:16) * 1e-5, 'block', [ones(1, 8), 2 * ones(1, 8)], ...
              'k', [repmat(-4:3, 1, 2); -ones(1, 8), ones(1, 8); zeros(1, 16)] * 5);
fig = figure('visible', 'off');
PlotKspace(adc2, 'Figure', fig);
ax = findobj(fig, 'type', 'axes', '-not', 'tag', 'colorbar');
ax = ax(1);
assert(~isempty(strfind(get(get(ax, 'xlabel'), 'string'), 'k_x / (1/m)')));
assert(~isempty(strfind(get(get(ax, 'ylabel'), 'string'), 'k_y / (1/m)')));
dots = findobj(ax, 'type', 'scatter');
if isempty(dots)
  dots = findobj(ax, 'type', 'hggroup');
end
assert(get(dots, 'xdata')(:)', adc2.k(1, :));
print(fig, '-dpngcairo', '-r60', fullfile(folder, 'kspace2.png'));
w = linspace(0, 6 * pi, 200);
adc3 = struct('t', w * 1e-5, 'block', ones(1, 200), 'k', [w .* cos(w); w .* sin(w); w]);
PlotKspace(adc3, 'Figure', fig, 'Samples', 1:150);
ax = findobj(fig, 'type', 'axes');
labels = get(cell2mat(get(ax, 'zlabel')), 'string');
assert(any(strcmp(labels, 'k_z / (1/m)')));
print(fig, '-dpngcairo', '-r60', fullfile(folder, 'kspace3.png'));
assert(dir(fullfile(folder, 'kspace3.png')).bytes > 1000);
close(fig);

expect_error('PlotSequence:nargin', @() PlotSequence(pulse));
expect_error('PlotSequence:missingField', @() PlotSequence(rmfield(pulse, 'Gy'), adc));
expect_error('PlotSequence:notStruct', @() PlotSequence(3, adc));
expect_error('PlotSequence:badOption', @() PlotSequence(pulse, adc, 'Blocks', [1 2]));
expect_error('PlotSequence:badOption', @() PlotSequence(pulse, adc, 'Time', [1 0]));
expect_error('PlotSequence:emptyWindow', @() PlotSequence(pulse, adc, 'Time', [1 2]));
bad = pulse;
bad.Gz = [0 0];
expect_error('PlotSequence:badShape', @() PlotSequence(bad, adc));
expect_error('PlotKspace:nargin', @() PlotKspace());
expect_error('PlotKspace:badShape', @() PlotKspace(struct('t', 1:3, 'k', ones(2, 3))));
expect_error('PlotKspace:missingField', @() PlotKspace(struct('t', 1:3)));
expect_error('PlotKspace:badOption', @() PlotKspace(adc2, 'Axes', [1 1]));
expect_error('PlotKspace:emptyWindow', @() PlotKspace(adc2, 'Samples', false(1, 16)));
close all;
if isempty(getenv('KEEP_PLOTS'))
  confirm_recursive_rmdir(false);
  rmdir(folder, 's');
else
  disp(folder);
end
