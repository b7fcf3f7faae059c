function [d1, d2, k] = slr_ripples(type, flip, ripple)
  % The ripples [d1 d2] of the filter F (passband 1 +- d1, stopband under
  % d2) and its scale k (beta = k*F) that keep the profile of the given type
  % within ripple = [passband stopband] at a flip of flip degrees. The
  % profile is a function of |beta| = p alone:
  %   small-tip    p/sin(flip/2), to 1 +- ripple(1) and under ripple(2)
  %   excitation   |Mxy| = 2*p*sqrt(1 - p^2), to sind(flip) +- ripple(1),
  %                under ripple(2)
  %   inversion,   Mz = 1 - 2*p^2, to cosd(flip) +- ripple(1), above
  %   saturation   1 - ripple(2)
  %   refocusing   |beta^2| = p^2, to sind(flip/2)^2 +- ripple(1), under
  %                ripple(2)
  % The passband's p spans k*(1 -+ d1), k = min(sin(flip/2), 1/(1 + d1)) (no
  % |beta| beyond 1): d1 is the largest for which the profile holds over
  % that span, found by bisection on the profile itself, so that the
  % relation is exact at every flip (at 90 and 180 degrees it is the one of
  % the SLR literature to first order, e.g. d1 = sqrt(ripple(1)/2) for a 90
  % degree excitation).
  s = sind(flip / 2);
  if strcmp(type, 'small-tip')
    d1 = ripple(1);
    d2 = ripple(2);
    k = min(s, 1 / (1 + d1));
    return;
  end
  switch type
    case 'excitation'
      P = @(p) 2 * p .* sqrt(max(0, 1 - p .^ 2));
      target = sind(flip);
      stop = sin(asin(min(1, ripple(2))) / 2);
    case 'refocusing'
      P = @(p) p .^ 2;
      target = s ^ 2;
      stop = sqrt(ripple(2));
    otherwise   % inversion, saturation
      P = @(p) 1 - 2 * p .^ 2;
      target = cosd(flip);
      stop = sqrt(ripple(2) / 2);
  end
  span = @(d) min(s, 1 / (1 + d)) * (1 + d * linspace(-1, 1, 401));
  ok = @(d) max(abs(P(span(d)) - target)) <= ripple(1);
  lo = 0;
  hi = 1;
  for step = 1:60
    mid = (lo + hi) / 2;
    if ok(mid)
      lo = mid;
    else
      hi = mid;
    end
  end
  d1 = lo;
  k = min(s, 1 / (1 + d1));
  d2 = stop / k;
end
