function [angle, axis] = angleAxis(R)
  % Angle (deg) and unit axis of a rotation matrix, right-handed.
  angle = acosd(max(-1, min(1, (trace(R) - 1) / 2)));
  axis = [R(3, 2) - R(2, 3); R(1, 3) - R(3, 1); R(2, 1) - R(1, 2)];
  axis = axis / max(norm(axis), eps);
end
