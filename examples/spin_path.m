% The path of one spin's magnetisation on the unit sphere during a hard
% 90 degree pulse (250 Hz for 1 ms along x), on resonance and off it. Off
% resonance the spin turns about the tilted effective field (B1, 0, df)
% instead of about x, and the path is an arc of a cone about that field.
% Prints where each spin ends, checks the end against the rotation about the
% effective field in closed form, and runs TraceSpinReverse back from the
% end to the start.

N = 100;                 % steps
tp = 1e-3;               % pulse duration, s
b1 = 250;                % RF amplitude, Hz: 2*pi*b1*tp = pi/2
offsets = [0 150 400];   % frequency offsets, Hz
M0 = [0 0 1];

pulse = struct('tp', tp, 'RFamp', b1 * ones(1, N), 'RFphase', zeros(1, N), ...
               'Gx', zeros(1, N), 'Gy', zeros(1, N), 'Gz', zeros(1, N));

paths = cell(1, numel(offsets));
fprintf('Hard pulse: %g Hz for %g ms along x, a %g degree turn on resonance\n', ...
       b1, tp * 1e3, 360 * b1 * tp);
fprintf(' offset/Hz  tilt/deg  turn/deg |   Mx       My       Mz   | closed form  back to start\n');
for k = 1:numel(offsets)
  f = offsets(k);
  [Mx, My, Mz] = TraceSpin(f, [0 0 0], M0, pulse);
  paths{k} = [Mx; My; Mz];
  B = [b1 0 f];
  expected = rotated(M0, B, tp);
  [Rx, Ry, Rz] = TraceSpinReverse(f, [0 0 0], paths{k}(:, end)', pulse);
  fprintf('%9.0f  %8.1f  %8.1f | %7.4f  %7.4f  %7.4f | %10.1e  %12.1e\n', ...
         f, atan2d(f, b1), 360 * norm(B) * tp, paths{k}(:, end), ...
         norm(paths{k}(:, end)' - expected), norm([Rx(1) Ry(1) Rz(1)] - M0));
end

% The sphere drawn in the plane of the view (azimuth 125, elevation 20
% degrees, as view(125, 20)), so that it fills the figure: a wire frame
% of circles of latitude and meridians, its far half dotted.
projection = [cosd(125), sind(125), 0; -sind(20) * sind(125), sind(20) * cosd(125), cosd(20)];
towards = [cosd(20) * sind(125), -cosd(20) * cosd(125), sind(20)];   % to the viewer
fig = open_figure();
set(fig, 'position', [100 100 1000 700]);
% Room on the right of the sphere for the legend.
axes('position', [0.01 0.01 0.98 0.92]);
hold on;
grey = [0.7 0.7 0.7];
u = linspace(0, 2 * pi, 145);
for lat = -60:30:60
  sphere_line(projection, towards, [cosd(lat) * cos(u); cosd(lat) * sin(u); sind(lat) * ones(size(u))], grey);
end
for lon = 0:30:150
  sphere_line(projection, towards, [cosd(lon) * cos(u); sind(lon) * cos(u); sin(u)], grey);
end
rim = linspace(0, 2 * pi, 145);
plot(cos(rim), sin(rim), '-', 'color', grey);
% The axes x, y, z through the centre, labelled at their tips.
for c = 1:3
  tip = projection * (1.2 * double((1:3)' == c));
  plot([0 tip(1)], [0 tip(2)], 'k-', 'linewidth', 1);
  text(1.06 * tip(1), 1.06 * tip(2), char('w' + c), 'fontsize', 14);
end
colours = {'b', 'r', [0 0.6 0]};
handles = zeros(1, numel(offsets));
names = cell(1, numel(offsets));
for k = 1:numel(offsets)
  p = projection * paths{k};
  handles(k) = plot(p(1, :), p(2, :), '-', 'color', colours{k}, 'linewidth', 3);
  plot(p(1, end), p(2, end), 'o', 'color', colours{k}, 'markersize', 9, 'linewidth', 2);
  % The effective field's direction, the axis the path turns about.
  n = projection * ([b1; 0; offsets(k)] / norm([b1 0 offsets(k)]));
  plot([0 n(1)], [0 n(2)], '--', 'color', colours{k}, 'linewidth', 2);
  names{k} = sprintf('offset %g Hz (field tilted %.0f deg)', offsets(k), atan2d(offsets(k), b1));
end
top = projection * [0; 0; 1];
start = plot(top(1), top(2), 'ko', 'markersize', 11, 'linewidth', 2);
% Legend entries for the marks of every path.
finish = plot(NaN, NaN, 'o', 'color', [0.4 0.4 0.4], 'markersize', 9, 'linewidth', 2);
field = plot(NaN, NaN, '--', 'color', [0.4 0.4 0.4], 'linewidth', 2);
hold off;
axis equal;
axis([-1.1 2.5 -1.2 1.2]);
axis off;
legend([handles, double([start, finish, field])], [names, {'start: M along +z', 'end of the pulse', ...
       'effective field (B1, 0, offset)'}], 'location', 'east');
title('Path of M on the unit sphere during a 90 degree hard pulse along x');
save_figure(fig, 'spin_path-sphere');

% The same paths as components against time.
t = (0:N) * tp / N * 1e3;   % ms: column k+1 is M after k steps
fig = open_figure();
labels = {'Mx', 'My', 'Mz'};
for c = 1:3
  subplot(3, 1, c);
  hold on;
  for k = 1:numel(offsets)
    plot(t, paths{k}(c, :), '-', 'color', colours{k}, 'linewidth', 2);
  end
  hold off;
  axis([0 t(end) -1 1]);
  ylabel(labels{c});
  grid on;
  if c == 1
    title('Components of M during the hard pulse, one line per offset');
  end
end
legend(names, 'location', 'southwest');
xlabel('time / ms');
save_figure(fig, 'spin_path-components');
