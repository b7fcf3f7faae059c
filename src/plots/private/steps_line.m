function [x, y] = steps_line(edges, v)
  % The piecewise-constant line of values v over the steps between edges
  % (one more than v): each value held from its step's start to its end.
  n = numel(v);
  x = reshape([edges(1:n); edges(2:n + 1)], 1, []);
  y = reshape([v(:).'; v(:).'], 1, []);
end
