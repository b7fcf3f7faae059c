function show_map(cm, values, inside, range, quantity)
  % A map over the disc (x, y in cm) of a quantity, named with its unit on
  % the colour bar. Outside the object the image takes the first colour of
  % the map, white, which lies just below the colour range.
  d = (range(2) - range(1)) / 255;
  img = (range(1) - d) * ones(size(inside));
  img(inside) = max(values, range(1));
  imagesc(cm, cm, img', [range(1) - d, range(2)]);
  axis xy equal tight;
  xlabel('x / cm');
  ylabel('y / cm');
  bar = colorbar();
  ylabel(bar, quantity);
end
