function ax = panel(row, col, rows, cols, colourBar)
  % Axes for the panel in row `row`, column `col` of a rows x cols figure,
  % with room below for tick labels and an x label, above for a title, and
  % on the right for a colour bar's label (or a second y axis) when
  % colourBar is true, so that no text of one panel runs into the next.
  if nargin < 5
    colourBar = false;
  end
  w = 1 / cols;
  h = 1 / rows;
  left = 0.1;
  right = 0.03 + 0.08 * colourBar;
  bottom = 0.1;
  top = 0.07;
  ax = axes('position', [(col - 1) * w + left, (rows - row) * h + bottom, ...
                         w - left - right, h - bottom - top]);
end
