function label = shape_labels(shape, r, fov)
  % The label of the shape that holds each position (rows of r, m), 0 where
  % none does; the later shape wins where shapes overlap. A shape whose
  % bounding box misses the positions' box is not tested: the positions of
  % a chunk of voxels lie in a few planes, which most small shapes miss.
  d = numel(fov);
  q = r(:, 1:d) ./ (fov / 2);
  lo = min(q, [], 1);
  hi = max(q, [], 1);
  label = zeros(size(r, 1), 1, 'uint8');
  for k = 1:size(shape.rows, 1)
    s = shape.rows(k, :);
    c = cosd(s(8));
    sn = sind(s(8));
    half = [sqrt((s(5) * c) ^ 2 + (s(6) * sn) ^ 2), sqrt((s(5) * sn) ^ 2 + (s(6) * c) ^ 2), s(7)];
    centre = s(2:4);
    if any(lo > centre(1:d) + half(1:d)) || any(hi < centre(1:d) - half(1:d))
      continue;
    end
    dx = q(:, 1) - centre(1);
    dy = q(:, 2) - centre(2);
    if sn == 0
      e = dx .^ 2 / s(5) ^ 2 + dy .^ 2 / s(6) ^ 2;
    else
      e = ((c * dx + sn * dy) / s(5)) .^ 2 + ((c * dy - sn * dx) / s(6)) .^ 2;
    end
    if d == 3
      w2 = (q(:, 3) - centre(3)) .^ 2 / s(7) ^ 2;
      if strcmp(shape.kind, 'tube')
        inside = e <= 1 & w2 <= 1;
      else
        inside = e + w2 <= 1;
      end
    else
      inside = e <= 1;
    end
    label(inside) = s(1);
  end
end
