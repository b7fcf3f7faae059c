function plot_flip_maps(d, waves, names, file)
  % Maps of several waveforms, one column each, over a grid of B1 scales and
  % offsets half as wide again as the design grid (marked by crosses), with
  % SimEnsemble: above, the flip angle a spin starting along +z reaches;
  % below, the rotation error, the angle still missing from the target, on
  % a scale of its own (0 to 10 degrees) so that the few degrees left after
  % a design show, and a dot on every point beyond it. Written as figure
  % `file`.
  fineF = linspace(1.5 * d.f(1), 1.5 * d.f(end), 61);
  fineSc = linspace(d.sc(1) - 0.1, d.sc(end) + 0.1, 61);
  [designSc, designF] = ndgrid(d.sc, d.f);
  [a, n] = angleAxis(spinor_rotation(d.target));
  target = sprintf('%.0f deg about (%.0f, %.0f, %.0f)', a, n);
  fig = open_figure();
  % Wide enough for each panel's colour bar and its label.
  set(fig, 'Position', [100 100 560 * numel(waves) 900]);
  for k = 1:numel(waves)
    [flip, err] = design_maps(waves{k}, d.tp, fineSc, fineF, d.target);
    ax = panel(1, k, 2, numel(waves), true);
    imagesc(fineF, fineSc, flip, [45 135]);
    colormap(ax, viridis_table(256));
    mark_design_grid(designF, designSc, 'w+');
    bar = colorbar();
    ylabel(bar, 'flip angle from +z / deg');
    xlabel('frequency offset / Hz');
    ylabel('B1 scale');
    title(sprintf('%s (+: the design grid)', names{k}));
    ax = panel(2, k, 2, numel(waves), true);
    imagesc(fineF, fineSc, min(err, 10), [0 10]);
    colormap(ax, viridis_table(256));
    [S, F] = ndgrid(fineSc, fineF);
    beyond = err > 10;
    hold on;
    plot(F(beyond), S(beyond), 'k.', 'MarkerSize', 3);
    hold off;
    mark_design_grid(designF, designSc, 'r+');
    bar = colorbar();
    ylabel(bar, 'rotation error / deg');
    xlabel('frequency offset / Hz');
    ylabel('B1 scale');
    title(sprintf('error from %s; dots: above 10 deg', target));
  end
  save_figure(fig, file);
end

function mark_design_grid(F, S, style)
  axis xy;
  hold on;
  plot(F(:), S(:), style, 'MarkerSize', 8, 'LineWidth', 2);
  hold off;
end
