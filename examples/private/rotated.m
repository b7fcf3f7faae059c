function M = rotated(M, B, tp)
  % A field B turns M by -2*pi*|B|*tp about B/|B| (clockwise seen from its
  % tip): Rodrigues' formula for the rotation by angle a about the unit n.
  n = B / norm(B);
  a = -2 * pi * norm(B) * tp;
  M = M * cos(a) + cross(n, M) * sin(a) + n * dot(n, M) * (1 - cos(a));
end
