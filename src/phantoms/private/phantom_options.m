function opt = phantom_options(args, d, fov, matrix)
  % The options of Phantom, checked: a bad name or value is an error
  % Phantom:badOption naming the option.
  opt = struct('fov', fov * ones(1, d), 'field', 3, 'spins', 1, 'thickness', 0, 'B0', 0, ...
               'T2prime', Inf);
  if mod(numel(args), 2) ~= 0
    error('Phantom:nargin', 'Phantom: the options come in pairs of a name and a value; %d arguments after n', ...
          numel(args));
  end
  names = {'FOV', 'Field', 'SpinsPerVoxel', 'Thickness', 'B0', 'T2prime'};
  for k = 1:2:numel(args)
    name = args{k};
    v = args{k + 1};
    if ~ischar(name) || size(name, 1) ~= 1 || ~any(strcmp(names, name))
      error('Phantom:badOption', 'Phantom: argument %d is not an option; the options are %s', ...
            k + 2, strjoin(names, ', '));
    end
    switch name
      case 'FOV'
        ok = real_values(v) && (numel(v) == 1 || numel(v) == d) && all(v(:) > 0);
        need = sprintf('one value or %d (m), each more than 0', d);
        if ok
          opt.fov = double(v(:).') .* ones(1, d);
        end
      case 'Field'
        ok = real_values(v) && numel(v) == 1 && (v == 1.5 || v == 3);
        need = '1.5 or 3 (T)';
        if ok
          opt.field = double(v);
        end
      case 'SpinsPerVoxel'
        ok = real_values(v) && numel(v) == 1 && v >= 1 && v == round(v);
        need = 'a whole number of 1 or more';
        if ok
          opt.spins = double(v);
        end
      case 'Thickness'
        ok = real_values(v) && numel(v) == 1 && v >= 0 && d == 2;
        need = 'one value of 0 or more (m), for a phantom in a plane';
        if ok
          opt.thickness = double(v);
        end
      case 'B0'
        ok = isa(v, 'function_handle') || (real_values(v) && ...
             (numel(v) == 1 || isequal(size_of(v, d), matrix([2 1 3:end]))));
        need = sprintf('one value (Hz), an array of the matrix''s size (%s, y along dimension 1), or a function handle of r', ...
                       strjoin(arrayfun(@num2str, matrix([2 1 3:end]), 'UniformOutput', false), ' x '));
        if ok
          opt.B0 = v;
          if ~isa(v, 'function_handle') && numel(v) > 1
            opt.B0 = reshape(permute(double(v), [2 1 3:ndims(v)]), [], 1);
          end
        end
      case 'T2prime'
        ok = real_values(v) && numel(v) == 1 && v > 0 && ~isnan(v);
        need = 'one value of more than 0 (s), Inf for none';
        if ok
          opt.T2prime = double(v);
        end
    end
    if ~ok
      error('Phantom:badOption', 'Phantom: option ''%s'' must be %s', name, need);
    end
  end
  if isfinite(opt.T2prime) && opt.spins < 2
    error('Phantom:badOption', ['Phantom: option ''T2prime'' needs more than one spin per voxel ' ...
          '(''SpinsPerVoxel''): one spin cannot hold a spread of frequencies']);
  end
end

function ok = real_values(v)
  ok = (isnumeric(v) || islogical(v)) && isreal(v) && ~isempty(v) && ~issparse(v) && all(isfinite(v(:)));
end

function s = size_of(v, d)
  s = size(v);
  s(end + 1:d) = 1;
  s = s(1:max(d, numel(s)));
end
