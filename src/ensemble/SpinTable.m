function out = SpinTable(varargin)
% Build a spin table from named fields, or read one back by name.
%
%   table = SpinTable('name', value, ...)
%   table = SpinTable(fields)
%   value = SpinTable(table, name)
%   fields = SpinTable(table)
%
%   Builds the spin table that every simulator, recorder and tracer of the
%   toolbox takes in place of a struct array of spins: a double matrix with
%   one column per spin and the fields as rows in their positional order,
%   r (rows 1-3), M (4-6), cs (7), T1 (8), T2 (9), M0 (10), B1 (11), B0 (12),
%   RS (13). Fields not given take the values of a spin at rest: M = [0 0 M0],
%   T1 = T2 = Inf, M0 = 1, B1 = 1, B0 = 0, RS = 1, cs = 0. A field given as
%   one value (one row of three for r and M) holds for every spin; the
%   others give one value (one row) per spin, and the spin count is theirs.
%   Read back, a table gives each field by its name in the same layout.
%
%   Input
%     name, value  pairs of a field name (r, M, cs, T1, T2, M0, B1, B0, RS,
%            exactly so written) and its value, numeric or logical:
%              r      positions, N x 3 (x, y, z in the unit of the
%                     gradients, m for a sequence file's Hz/m) or 1 x 3
%              M      magnetisations, N x 3 or 1 x 3, real or complex
%              cs, T1, T2, M0, B1, B0, RS  one value, or N values (a row
%                     or a column), real
%     fields  a scalar struct whose fields are such names and values (what
%            SpinTable(table) returns): the same as the pairs
%     table  a spin table, a double matrix of 13 rows and one column per
%            spin (12 + C rows for C transmit channels, as SimEnsembleMultiTx
%            takes it: B1 is then rows 11 to 10 + C)
%     name   the field to read, a char row (one of the names above)
%
%   Output
%     table   the spin table, 13 x N, real unless M is complex
%     value   the field named, one row per spin: N x 3 for r and M, N x 1
%             for the others (N x C for B1 of C channels)
%     fields  a struct of every field so read, in positional order
%
%   Errors carry identifiers SpinTable:<reason>: unknownField (a name that is
%   not a field), duplicateField, badSize (a value of another shape, or of
%   another spin count than the others, naming both), badValue (not numeric,
%   or complex where the field is real), badTable (a table that is not a
%   double matrix of at least 13 rows), nargin (a name without its value).
%
%   Example: a square of 11 x 11 spins 5 mm apart, tissue relaxation, and
%   its positions read back
%     [x, y] = meshgrid((-5:5) * 5e-3);
%     table = SpinTable('r', [x(:) y(:) 0*x(:)], 'T1', 1, 'T2', 0.08);
%     size(table)                        % 13 x 121
%     r = SpinTable(table, 'r');         % 121 x 3, as given
%     s = SpinTable(table);  s.M(1, :)   % at rest: 0 0 1
%
%   See also SimEnsemble, RecordEnsemble, ReadPulseq.

%!test
%! t = SpinTable('r', [1 2 3; 4 5 6], 'T2', [0.1 0.2], 'M0', 2);
%! assert(size(t), [13 2]);
%! assert(t(:, 2).', [4 5 6 0 0 2 0 Inf 0.2 2 1 0 1]);
%! assert(SpinTable(t, 'r'), [1 2 3; 4 5 6]);
%! assert(SpinTable(SpinTable(t)), t);
%!error id=SpinTable:unknownField SpinTable('T3', 1)
%!error id=SpinTable:badSize SpinTable('r', zeros(2, 3), 'T1', [1 2 3])

  names = {'r', 'M', 'cs', 'T1', 'T2', 'M0', 'B1', 'B0', 'RS'};
  if nargin >= 1 && isnumeric(varargin{1})
    out = readTable(names, varargin{:});
    return;
  end
  if nargin == 1 && isstruct(varargin{1})
    if numel(varargin{1}) ~= 1
      error('SpinTable:badValue', 'SpinTable: argument 1 is a struct array; a scalar struct of fields is needed');
    end
    f = varargin{1};
    given = fieldnames(f)';
    pairs = [given; cellfun(@(n) f.(n), given, 'UniformOutput', false)];
    out = buildTable(names, pairs(:)');
    return;
  end
  out = buildTable(names, varargin);
end

function table = buildTable(names, pairs)
  if mod(numel(pairs), 2) ~= 0
    error('SpinTable:nargin', 'SpinTable: the names and values come in pairs; %d arguments given', numel(pairs));
  end
  values = cell(1, numel(names));
  given = false(1, numel(names));
  for k = 1:2:numel(pairs)
    name = pairs{k};
    if ~ischar(name) || size(name, 1) ~= 1
      error('SpinTable:unknownField', 'SpinTable: argument %d is not a field name (a char row)', k);
    end
    at = find(strcmp(names, name));
    if isempty(at)
      error('SpinTable:unknownField', 'SpinTable: argument %d, ''%s'', is not a field; the fields are %s', ...
            k, name, strjoin(names, ', '));
    end
    if given(at)
      error('SpinTable:duplicateField', 'SpinTable: the field %s is given twice', name);
    end
    v = pairs{k + 1};
    if ~(isnumeric(v) || islogical(v)) || (~isreal(v) && at ~= 2)
      error('SpinTable:badValue', 'SpinTable: argument %d (%s) must be numbers, real but for M', k + 1, name);
    end
    values{at} = double(v);
    given(at) = true;
  end

  % The spin count: that of every field given per spin.
  N = [];
  for at = find(given)
    v = values{at};
    if at <= 2
      if size(v, 2) ~= 3 || ndims(v) ~= 2
        error('SpinTable:badSize', 'SpinTable: %s is %s; it must be N x 3 (one row [x y z] per spin) or 1 x 3', ...
              names{at}, sizeText(v));
      end
      n = size(v, 1);
    else
      if ~isvector(v) && ~isempty(v)
        error('SpinTable:badSize', 'SpinTable: %s is %s; it must be one value or one value per spin', ...
              names{at}, sizeText(v));
      end
      n = numel(v);
    end
    if n == 1
      continue;
    end
    if isempty(N)
      N = n;
      first = at;
    elseif n ~= N
      error('SpinTable:badSize', 'SpinTable: %s gives %d spins, %s gives %d', names{at}, n, names{first}, N);
    end
  end
  if isempty(N)
    N = 1;
  end

  defaults = {[0 0 0], [], 0, Inf, Inf, 1, 1, 0, 1};
  values(~given) = defaults(~given);
  M0 = spread(values{6}, N, 1);
  if ~given(2)
    M = [zeros(2, N); M0];
  else
    M = spread(values{2}, N, 3);
  end
  table = [spread(values{1}, N, 3); M; spread(values{3}, N, 1); spread(values{4}, N, 1); ...
           spread(values{5}, N, 1); M0; spread(values{7}, N, 1); spread(values{8}, N, 1); ...
           spread(values{9}, N, 1)];
end

function rows = spread(v, N, width)
  % The value as `width` rows of N columns, one value (row) for every spin.
  if width == 3
    if size(v, 1) == 1
      rows = repmat(v(:), 1, N);
    else
      rows = v.';
    end
  elseif numel(v) == 1
    rows = repmat(v, 1, N);
  else
    rows = reshape(v, 1, N);
  end
end

function out = readTable(names, table, name)
  if ~isa(table, 'double') || ndims(table) ~= 2 || size(table, 1) < 13 || issparse(table)
    error('SpinTable:badTable', 'SpinTable: argument 1 is %s; a spin table is a double matrix of 13 rows (12 + C for C channels)', ...
          sizeText(table));
  end
  C = size(table, 1) - 12;
  first = [1 4 7 8 9 10 11 11 + C 12 + C];
  width = [3 3 1 1 1 1 C 1 1];
  if nargin < 3
    out = struct();
    for at = 1:numel(names)
      out.(names{at}) = table(first(at):first(at) + width(at) - 1, :).';
    end
    return;
  end
  at = [];
  if ischar(name) && size(name, 1) == 1
    at = find(strcmp(names, name));
  end
  if isempty(at)
    error('SpinTable:unknownField', 'SpinTable: argument 2 is not a field name; the fields are %s', strjoin(names, ', '));
  end
  out = table(first(at):first(at) + width(at) - 1, :).';
end

function text = sizeText(v)
  text = sprintf('%dx', size(v));
  text = text(1:end-1);
end
