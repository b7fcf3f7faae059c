function plot_flip_maps(d, waves, names, file)
  % Flip-angle maps of several waveforms over a grid of B1 scales and
  % offsets half as wide again as the design grid (marked by crosses), one
  % panel each, with SimEnsemble; written as figure `file`.
  fineF = linspace(1.5 * d.f(1), 1.5 * d.f(end), 61);
  fineSc = linspace(d.sc(1) - 0.1, d.sc(end) + 0.1, 61);
  [designSc, designF] = ndgrid(d.sc, d.f);
  fig = open_figure();
  % Wide enough for each panel's colour bar and its label.
  set(fig, 'Position', [100 100 500 * numel(waves) 500]);
  for k = 1:numel(waves)
    panel(1, k, 1, numel(waves), true);
    imagesc(fineF, fineSc, flip_angle_map(waves{k}, d.tp, fineSc, fineF), [45 135]);
    axis xy;
    hold on;
    plot(designF(:), designSc(:), 'w+', 'MarkerSize', 8, 'LineWidth', 2);
    hold off;
    bar = colorbar();
    ylabel(bar, 'flip angle / deg');
    xlabel('frequency offset / Hz');
    ylabel('B1 scale');
    title(names{k});
  end
  save_figure(fig, file);
end
