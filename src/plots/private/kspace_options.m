function [chosen, dims, fig] = kspace_options(args, k)
  % PlotKspace's options: the samples (a logical row), the axes, the figure.
  K = size(k, 2);
  chosen = true(1, K);
  dims = [];
  fig = [];
  if mod(numel(args), 2) ~= 0
    error('PlotKspace:nargin', 'PlotKspace: the options come in pairs of a name and a value; %d arguments after adc', ...
          numel(args));
  end
  names = {'Samples', 'Axes', 'Figure'};
  for a = 1:2:numel(args)
    name = args{a};
    v = args{a + 1};
    if ~ischar(name) || size(name, 1) ~= 1 || ~any(strcmp(names, name))
      error('PlotKspace:badOption', 'PlotKspace: argument %d is not an option; the options are %s', ...
            a + 1, strjoin(names, ', '));
    end
    switch name
      case 'Samples'
        if islogical(v) && numel(v) == K
          chosen = v(:).';
        elseif isnumeric(v) && isreal(v) && all(v(:) == round(v(:))) && all(v(:) >= 1 & v(:) <= K)
          chosen = false(1, K);
          chosen(v) = true;
        else
          error('PlotKspace:badOption', ['PlotKspace: option ''Samples'' must be sample indices ' ...
                '(1 to %d) or a logical row of %d'], K, K);
        end
      case 'Axes'
        if ~isnumeric(v) || ~(numel(v) == 2 || numel(v) == 3) || any(~ismember(v, 1:3)) || ...
            numel(unique(v)) ~= numel(v)
          error('PlotKspace:badOption', 'PlotKspace: option ''Axes'' must be two or three of 1, 2, 3 (kx, ky, kz)');
        end
        dims = double(v(:).');
      case 'Figure'
        if ~(isscalar(v) && ishghandle(v) && strcmp(get(v, 'type'), 'figure'))
          error('PlotKspace:badOption', 'PlotKspace: option ''Figure'' must be a figure handle');
        end
        fig = v;
    end
  end
  if isempty(dims)
    extent = max(k, [], 2) - min(k, [], 2);
    varies = find(extent > 1e-9 * max([extent; 1]));
    if numel(varies) == 3
      dims = 1:3;
    elseif numel(varies) == 2
      dims = varies(:).';
    else
      dims = [1 2];
    end
  end
  if isempty(fig)
    fig = figure();
  end
end
