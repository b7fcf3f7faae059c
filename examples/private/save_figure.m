function save_figure(fig, name)
  % Finishes an example's figure. With TOOLBOX_FIGURE_DIR set, writes it as
  % <name>.png into that folder and closes it; otherwise leaves it on screen.
  folder = getenv('TOOLBOX_FIGURE_DIR');
  if isempty(folder)
    drawnow();
    return;
  end
  file = fullfile(folder, [name '.png']);
  if exist('OCTAVE_VERSION', 'builtin')
    print(fig, '-dpngcairo', '-r100', file);
  else
    print(fig, '-dpng', '-r100', file);
  end
  close(fig);
  fprintf('Figure written to %s\n', file);
end
