function fig = open_figure()
  % A new figure for an example: drawn on screen in an interactive session,
  % off screen when the examples write their figures to files (the folder
  % named by the environment variable TOOLBOX_FIGURE_DIR).
  if isempty(getenv('TOOLBOX_FIGURE_DIR'))
    fig = figure();
  else
    fig = figure('visible', 'off');
  end
  set(fig, 'position', [100 100 800 600]);
end
