function show_map(cm, values, inside, range)
  % The B1 maps: magnitude and phase of each loop's sensitivity. Outside the
  % object the image takes the first colour of the map, white, which lies
  % just below the colour range.
  d = (range(2) - range(1)) / 255;
  img = (range(1) - d) * ones(size(inside));
  img(inside) = max(values, range(1));
  imagesc(cm, cm, img', [range(1) - d, range(2)]);
  axis xy equal tight;
  colorbar();
end
