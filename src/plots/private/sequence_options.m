function [window, fig] = sequence_options(args, t)
  % PlotSequence's options: the time window (s) and the figure.
  window = [t(1) t(end)];
  fig = [];
  blocks = [];
  info = [];
  if mod(numel(args), 2) ~= 0
    error('PlotSequence:nargin', 'PlotSequence: the options come in pairs of a name and a value; %d arguments after adc', ...
          numel(args));
  end
  names = {'Time', 'Blocks', 'Info', 'Figure'};
  for k = 1:2:numel(args)
    name = args{k};
    v = args{k + 1};
    if ~ischar(name) || size(name, 1) ~= 1 || ~any(strcmp(names, name))
      error('PlotSequence:badOption', 'PlotSequence: argument %d is not an option; the options are %s', ...
            k + 2, strjoin(names, ', '));
    end
    switch name
      case 'Time'
        if ~isnumeric(v) || ~isreal(v) || numel(v) ~= 2 || any(~isfinite(v)) || v(2) <= v(1)
          error('PlotSequence:badOption', 'PlotSequence: option ''Time'' must be [t0 t1], s, with t1 > t0');
        end
        window = double(v(:).');
      case 'Blocks'
        if ~isnumeric(v) || ~isreal(v) || numel(v) ~= 2 || any(v ~= round(v)) || v(2) < v(1)
          error('PlotSequence:badOption', 'PlotSequence: option ''Blocks'' must be [b0 b1], block numbers, b1 >= b0');
        end
        blocks = double(v(:).');
      case 'Info'
        if ~isstruct(v) || ~isfield(v, 'blocks') || ~isfield(v, 'blockStart')
          error('PlotSequence:badOption', ['PlotSequence: option ''Info'' must be the info of ReadPulseq ' ...
                '(fields blocks and blockStart)']);
        end
        info = v;
      case 'Figure'
        if ~(isscalar(v) && ishghandle(v) && strcmp(get(v, 'type'), 'figure'))
          error('PlotSequence:badOption', 'PlotSequence: option ''Figure'' must be a figure handle');
        end
        fig = v;
    end
  end
  if ~isempty(blocks)
    if isempty(info)
      error('PlotSequence:badOption', 'PlotSequence: option ''Blocks'' needs ''Info'', the info of ReadPulseq');
    end
    at = [find(info.blocks == blocks(1), 1), find(info.blocks == blocks(2), 1)];
    if numel(at) ~= 2
      error('PlotSequence:badOption', 'PlotSequence: option ''Blocks'': blocks %d to %d are not all in info.blocks', ...
            blocks(1), blocks(2));
    end
    ends = [info.blockStart(2:end), t(end) + info.blockStart(1)];
    window = [info.blockStart(at(1)), ends(at(2))] - info.blockStart(1);
  end
  if isempty(fig)
    fig = figure('position', [100 100 900 900]);
  end
end
