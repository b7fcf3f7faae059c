function ax = panel(row, col, rows, cols, colourBar)
  % Axes for the panel in row `row`, column `col` of a rows x cols grid in
  % the current figure, with room below for tick labels and an x label,
  % above for a title, and on the right for a colour bar's label (or a
  % second y axis) when colourBar is true, so that no text of one panel
  % runs into the next. The room is set in pixels, as the text is, so that
  % panels of a tall figure do not lose their height to wide gaps.
  if nargin < 5
    colourBar = false;
  end
  pixels = get(gcf(), 'position');
  W = pixels(3);
  H = pixels(4);
  w = 1 / cols;
  h = 1 / rows;
  left = 80 / W;
  right = (25 + 65 * colourBar) / W;
  bottom = 55 / H;
  top = 38 / H;
  ax = axes('position', [(col - 1) * w + left, (rows - row) * h + bottom, ...
                         w - left - right, h - bottom - top]);
end
