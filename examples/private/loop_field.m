function B = loop_field(P, c, n, a)
  % The field of a circular loop (radius a, centre c, unit normal n) at the
  % points P (one per row), by the Biot-Savart law over 72 straight pieces of
  % wire; in arbitrary units, the same for both loops.
  e1 = null(n(:)')';     % two unit vectors in the plane of the loop
  w = linspace(0, 2 * pi, 73);
  wire = c + a * (cos(w') * e1(1, :) + sin(w') * e1(2, :));
  if dot(cross(e1(1, :), e1(2, :)), n) < 0   % current right-handed about n
    wire = flipud(wire);
  end
  B = zeros(size(P));
  for k = 1:72
    dl = wire(k + 1, :) - wire(k, :);
    d = P - (wire(k + 1, :) + wire(k, :)) / 2;
    B = B + cross(repmat(dl, size(P, 1), 1), d, 2) ./ sum(d .^ 2, 2) .^ 1.5;
  end
end
