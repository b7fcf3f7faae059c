function show_map(cm, values, inside, range, quantity, map)
  % A map over the disc (x, y in cm) of a quantity, named with its unit on
  % the colour bar, in the colours `map` (one per row). Outside the object
  % the image is white, a colour put below the range. A value beyond the
  % range takes the colour at its end and a black dot, so that clipping
  % shows; the caller's title says what the dots mean.
  d = (range(2) - range(1)) / size(map, 1);
  img = (range(1) - d) * ones(size(inside));
  img(inside) = min(max(values, range(1)), range(2));
  imagesc(cm, cm, img', [range(1) - d, range(2)]);
  colormap(gca, [1 1 1; map]);
  axis xy equal tight;
  [i, j] = find(inside);
  beyond = values(:) < range(1) | values(:) > range(2);
  hold on;
  plot(cm(i(beyond)), cm(j(beyond)), 'k.', 'markersize', 5);
  hold off;
  xlabel('x / cm');
  ylabel('y / cm');
  bar = colorbar();
  ylabel(bar, quantity);
end
