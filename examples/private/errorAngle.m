function e = errorAngle(R, T)
  % The turn still missing: the angle of target * R'.
  e = acosd(max(-1, min(1, (trace(T * R') - 1) / 2)));
end
