function save_figure(fig, name)
  % Finishes an example's figure. With TOOLBOX_FIGURE_DIR set, writes it
  % into that folder as <name>.png and closes it; TOOLBOX_FIGURE_FORMATS
  % names the formats, among png, pdf and svg ('png pdf', say: one file of
  % each). Without TOOLBOX_FIGURE_DIR it leaves the figure on screen.
  folder = getenv('TOOLBOX_FIGURE_DIR');
  if isempty(folder)
    drawnow();
    return;
  end
  formats = strsplit(strtrim(getenv('TOOLBOX_FIGURE_FORMATS')));
  if isempty(formats{1})
    formats = {'png'};
  end
  % Octave's gnuplot writes PNG and PDF through cairo, needing no Ghostscript.
  isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  for k = 1:numel(formats)
    file = fullfile(folder, [name '.' formats{k}]);
    switch formats{k}
      case 'png'
        if isOctave
          print(fig, '-dpngcairo', '-r100', file);
        else
          print(fig, '-dpng', '-r100', file);
        end
      case 'pdf'
        if isOctave
          print(fig, '-dpdfcairo', file);
        else
          print(fig, '-dpdf', '-bestfit', file);
        end
      case 'svg'
        print(fig, '-dsvg', file);
      otherwise
        close(fig);
        error('save_figure:format', 'TOOLBOX_FIGURE_FORMATS: "%s" is not png, pdf or svg', ...
              formats{k});
    end
    fprintf('Figure written to %s\n', file);
  end
  close(fig);
end
