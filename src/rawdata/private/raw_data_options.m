function opt = raw_data_options(args, info, adc)
  % WriteIsmrmrd's options, checked, with the defaults that info and the
  % labels give.
  kinds = {'cartesian', 'epi', 'radial', 'goldenangle', 'spiral', 'other'};
  labels = struct();
  if isfield(adc, 'labels') && isstruct(adc.labels) && numel(adc.labels) == 1
    labels = adc.labels;
  elseif isfield(adc, 'labels') && ~isempty(adc.labels)
    error('WriteIsmrmrd:badLabels', 'WriteIsmrmrd: adc.labels must be a scalar struct of rows, one value per sample');
  end
  % Only the labels that the file sets count (ReadPulseq gives every label,
  % 0 throughout for those it never sets, and names the set ones in
  % info.labels): a file that never sets LIN has its lines counted in time.
  % A label the caller added (not 0 throughout) counts all the same.
  if isstruct(info) && isfield(info, 'labels') && ischar(info.labels) && ~isempty(strtrim(info.labels))
    given = strsplit(strtrim(info.labels), ' ');
    names = fieldnames(labels);
    unset = false(size(names));
    for k = 1:numel(names)
      row = labels.(names{k});
      unset(k) = ~ismember(names{k}, given) && (isnumeric(row) || islogical(row)) && ~any(row(:));
    end
    labels = rmfield(labels, names(unset));
  end
  opt = struct('trajectory', 5, 'fov', [], 'matrix', [], 'recon', [], 'field', 0, 'larmor', 0, ...
               'atSamples', false, 'labels', labels);
  if isfield(labels, 'LIN')
    opt.trajectory = 0;
  end
  if isstruct(info) && isfield(info, 'definitions') && isstruct(info.definitions) && ...
      isfield(info.definitions, 'FOV') && isnumeric(info.definitions.FOV) && numel(info.definitions.FOV) == 3
    opt.fov = double(info.definitions.FOV(:).');
  end
  if isstruct(info) && isfield(info, 'frequency') && isnumeric(info.frequency) && numel(info.frequency) == 1
    opt.larmor = 1e6 * double(info.frequency);
  end
  if mod(numel(args), 2) ~= 0
    error('WriteIsmrmrd:nargin', 'WriteIsmrmrd: the options come in pairs of a name and a value; %d arguments after info', ...
          numel(args));
  end
  names = {'Trajectory', 'FOV', 'Matrix', 'ReconMatrix', 'Field', 'AtSamples'};
  for k = 1:2:numel(args)
    name = args{k};
    v = args{k + 1};
    if ~ischar(name) || size(name, 1) ~= 1 || ~any(strcmp(names, name))
      error('WriteIsmrmrd:badOption', 'WriteIsmrmrd: argument %d is not an option; the options are %s', ...
            k + 4, strjoin(names, ', '));
    end
    switch name
      case 'Trajectory'
        at = find(strcmp(kinds, v));
        if ~ischar(v) || isempty(at)
          error('WriteIsmrmrd:badOption', 'WriteIsmrmrd: option ''Trajectory'' must be one of %s', strjoin(kinds, ', '));
        end
        opt.trajectory = at - 1;
      case 'FOV'
        if ~isnumeric(v) || ~isreal(v) || numel(v) ~= 3 || any(~isfinite(v(:))) || any(v(:) <= 0)
          error('WriteIsmrmrd:badOption', 'WriteIsmrmrd: option ''FOV'' must be 3 values of more than 0 (m)');
        end
        opt.fov = double(v(:).');
      case {'Matrix', 'ReconMatrix'}
        if ~isnumeric(v) || ~isreal(v) || numel(v) ~= 3 || any(v(:) < 1) || any(v(:) > 65535) || any(v(:) ~= round(v(:)))
          error('WriteIsmrmrd:badOption', 'WriteIsmrmrd: option ''%s'' must be 3 whole numbers from 1 to 65535', name);
        end
        if strcmp(name, 'Matrix')
          opt.matrix = double(v(:).');
        else
          opt.recon = double(v(:).');
        end
      case 'Field'
        if ~isnumeric(v) || ~isreal(v) || numel(v) ~= 1 || ~isfinite(v) || v <= 0
          error('WriteIsmrmrd:badOption', 'WriteIsmrmrd: option ''Field'' must be one value of more than 0 (T)');
        end
        opt.field = double(v);
      case 'AtSamples'
        if ~(islogical(v) || isnumeric(v)) || numel(v) ~= 1 || ~(v == 0 || v == 1)
          error('WriteIsmrmrd:badOption', 'WriteIsmrmrd: option ''AtSamples'' must be true or false');
        end
        opt.atSamples = logical(v);
    end
  end
  if isempty(opt.fov)
    error('WriteIsmrmrd:missingField', ['WriteIsmrmrd: no field of view: the file defines no FOV ' ...
          '(info.definitions.FOV); give it as ''FOV'', [x y z] in m']);
  end
  if opt.larmor == 0 && opt.field > 0
    opt.larmor = 42.577478518e6 * opt.field;
  end
end
