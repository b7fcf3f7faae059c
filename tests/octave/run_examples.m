function run_examples(folder, out, names)
  % Runs the example scripts in `folder` (all of them, or those named in the
  % cell array `names`) without a display, each writing its figures as PNG
  % files into `out`: example X writes X.png or X-<part>.png. Fails when an
  % example fails or writes no figure.
  % PNG files go through gnuplot's cairo terminal, which needs no Ghostscript.
  warning('off', 'Octave:gnuplot-graphics');
  warning('off', 'print:nogs');
  graphics_toolkit('gnuplot');
  if ~exist(out, 'dir')
    mkdir(out);
  end
  setenv('TOOLBOX_FIGURE_DIR', out);
  if nargin < 3
    scripts = dir(fullfile(folder, '*.m'));
    names = cellfun(@(f) f(1:end-2), {scripts.name}, 'UniformOutput', false);
  end
  failed = {};
  for k = 1:numel(names)
    printf('\n== %s\n', names{k});
    cellfun(@(f) delete(fullfile(out, f)), figures_of(out, names{k}));
    try
      run_one(fullfile(folder, [names{k} '.m']));
      if isempty(figures_of(out, names{k}))
        failed{end+1} = sprintf('%s wrote no figure', names{k});
      end
    catch err
      failed{end+1} = sprintf('%s: %s', names{k}, err.message);
    end
    close all;
  end
  if ~isempty(failed)
    error('examples:failed', 'examples that failed:\n  %s', strjoin(failed, "\n  "));
  end
end

function run_one(file)
  % Each example runs in a workspace of its own.
  run(file);
end

function files = figures_of(folder, name)
  % A script's name cannot hold '-', so X-*.png belongs to X alone.
  whole = dir(fullfile(folder, [name '.png']));
  parts = dir(fullfile(folder, [name '-*.png']));
  files = [{whole.name}, {parts.name}];
end
