function sphere_line(projection, towards, P, colour)
  % A line on the unit sphere (points P, one per column) drawn in the plane
  % of a view (projection: the 2 x 3 rows of the screen's x and y;
  % towards: the unit vector to the viewer), solid on the near half of the
  % sphere and dotted on the far half.
  Q = projection * P;
  front = towards * P >= 0;
  back = Q;
  Q(:, ~front) = NaN;
  back(:, front) = NaN;
  plot(Q(1, :), Q(2, :), '-', 'color', colour);
  plot(back(1, :), back(2, :), ':', 'color', colour);
end
