function varargout = SpinTable(varargin)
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
%   RS (13); with C transmit channels (SimEnsembleMultiTx) B1 takes rows 11
%   to 10 + C, and B0 and RS follow. Fields not given take the values of a
%   spin at rest: M = [0 0 M0], T1 = T2 = Inf, M0 = 1, B1 = 1, B0 = 0,
%   RS = 1, cs = 0. A field given as one value (one row of three for r and
%   M) holds for every spin; the others give one value (one row) per spin,
%   and the spin count is theirs. Read back, a table gives each field by its
%   name in the same layout, and SpinTable(SpinTable(table)) is the table.
%
%   Input
%     name, value  pairs of a field name (r, M, cs, T1, T2, M0, B1, B0, RS,
%            exactly so written) and its value, numeric or logical:
%              r      positions, N x 3 (x, y, z in the unit of the
%                     gradients, m for a sequence file's Hz/m) or 1 x 3
%              M      magnetisations, N x 3 or 1 x 3, real or complex
%              B1     transmit sensitivity, real or complex: one value, N
%                     values (a row or a column), or N x C for C transmit
%                     channels (one row per spin, N of 2 or more)
%              cs, T1, T2, M0, B0, RS  one value, or N values (a row
%                     or a column), real
%     fields  a scalar struct whose fields are such names and values: the
%            same as the pairs. A struct of all nine fields, each with one
%            row per spin (what SpinTable(table) returns), gives one spin
%            of C channels too: its B1 is then 1 x C
%     table  a spin table, a double matrix of 13 rows and one column per
%            spin (12 + C rows for C transmit channels, as SimEnsembleMultiTx
%            takes it: B1 is then rows 11 to 10 + C), or of 7 to 12 rows,
%            the first fields alone, as some functions take it (a field
%            not in it reads back as N x 0, and such a struct gives it)
%     name   the field to read, a char row (one of the names above)
%
%   Output
%     table   the spin table, 13 x N (12 + C x N for C channels), complex
%             where M or B1 is
%     value   the field named, one row per spin: N x 3 for r and M, N x 1
%             for the others (N x C for B1 of C channels)
%     fields  a struct of every field so read, in positional order
%
%   Errors carry identifiers SpinTable:<reason>: unknownField (a name that is
%   not a field), duplicateField, badSize (a value of another shape, or of
%   another spin count than the others, naming both), badValue (not numeric,
%   or complex where the field is real), badTable (a table that is not a
%   double matrix of at least 7 rows), nargin (a name without its value,
%   or more than two arguments to read a table), nargout (more than one
%   result), outOfMemory (a table larger than memory).
%
%   Example: a square of 11 x 11 spins 5 mm apart, tissue relaxation, and
%   its positions read back
%     [x, y] = meshgrid((-5:5) * 5e-3);
%     table = SpinTable('r', [x(:) y(:) 0*x(:)], 'T1', 1, 'T2', 0.08);
%     size(table)                        % 13 x 121
%     r = SpinTable(table, 'r');         % 121 x 3, as given
%     s = SpinTable(table);  s.M(1, :)   % at rest: 0 0 1
%   and for two transmit channels (SimEnsembleMultiTx), one B1 column each
%     two = SpinTable('r', [x(:) y(:) 0*x(:)], 'B1', [1 + 0*x(:), 0.5i + 0*x(:)]);
%     size(two)                          % 14 x 121
%
%   See also SimEnsemble, RecordEnsemble, ReadPulseq.

%!test
%! t = SpinTable('r', [1 2 3; 4 5 6], 'T2', [0.1 0.2], 'M0', 2);
%! assert(size(t), [13 2]);
%! assert(t(:, 2).', [4 5 6 0 0 2 0 Inf 0.2 2 1 0 1]);
%! assert(SpinTable(t, 'r'), [1 2 3; 4 5 6]);
%! assert(SpinTable(SpinTable(t)), t);
%!test
%! t = SpinTable('B1', [1 1i; 0.5 -1], 'B0', 3);
%! assert(size(t), [14 2]);
%! assert(SpinTable(t, 'B1'), [1 1i; 0.5 -1]);
%! assert(SpinTable(SpinTable(t)), t);
%!error id=SpinTable:unknownField SpinTable('T3', 1)
%!error id=SpinTable:badSize SpinTable('r', zeros(2, 3), 'T1', [1 2 3])

  if nargout > 1
    error('SpinTable:nargout', 'SpinTable: gives 1 result, %d requested', nargout);
  end
  try
    varargout{1} = spinTable(varargin{:});
  catch err
    if strncmp(err.identifier, 'SpinTable:', 10)
      rethrow(err);
    elseif isOutOfMemory(err)
      error('SpinTable:outOfMemory', 'SpinTable: the table does not fit into memory');
    end
    error('SpinTable:internal', 'SpinTable: internal error (%s); please report it with the call', err.message);
  end
end

function out = spinTable(varargin)
  names = {'r', 'M', 'cs', 'T1', 'T2', 'M0', 'B1', 'B0', 'RS'};
  if nargin >= 1 && isnumeric(varargin{1})
    if nargin > 2
      error('SpinTable:nargin', 'SpinTable: a table is read back with 1 or 2 arguments (table, name), %d given', nargin);
    end
    out = readTable(names, varargin{:});
    return;
  end
  if nargin == 1 && isstruct(varargin{1})
    if numel(varargin{1}) ~= 1
      error('SpinTable:badValue', 'SpinTable: argument 1 is a struct array; a scalar struct of fields is needed');
    end
    f = varargin{1};
    [record, rows] = isRecord(names, f);
    given = fieldnames(f)';
    if record
      given = names(1:find(rows >= [3 6 7 8 9 10 11 12 13], 1, 'last'));
    end
    pairs = [given; cellfun(@(n) f.(n), given, 'UniformOutput', false)];
    out = buildTable(names, pairs(:)', record);
    if rows < size(out, 1)
      out = out(1:rows, :);
    end
    return;
  end
  out = buildTable(names, varargin, false);
end

function [record, rows] = isRecord(names, f)
  % Every field, each with one row per spin: what readTable gives back, in
  % which a B1 of one row is one spin's channels. The fields after cs may
  % end in fields of no column (N x 0), as a table of fewer rows reads
  % back: rows is then the rows of those before them (Inf: every row).
  rows = Inf;
  record = isequal(sort(fieldnames(f)'), sort(names));
  if ~record
    return;
  end
  N = size(f.r, 1);
  last = [3 6 7 8 9 10 11 12 13];
  absent = false;
  for at = 1:numel(names)
    v = f.(names{at});
    columns = 1 + 2 * (at <= 2);
    if at > 3 && ndims(v) == 2 && size(v, 1) == N && size(v, 2) == 0 && size(f.B1, 2) <= 1
      if ~absent
        rows = last(at - 1);
      end
      absent = true;
      continue;
    end
    record = record && ~absent && ndims(v) == 2 && size(v, 1) == N && ...
             (size(v, 2) == columns || (at == 7 && size(v, 2) >= 1));
  end
  if ~record
    rows = Inf;
  end
end

function table = buildTable(names, pairs, record)
  if mod(numel(pairs), 2) ~= 0
    error('SpinTable:nargin', 'SpinTable: the names and values come in pairs; %d arguments given', numel(pairs));
  end
  values = cell(1, numel(names));
  given = false(1, numel(names));
  for k = 1:2:numel(pairs)
    name = pairs{k};
    if ~isName(name)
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
    % A field that is real may come as complex with no imaginary part
    % (as MATLAB keeps a row read from a complex table).
    if ~(isnumeric(v) || islogical(v)) || (~isreal(v) && at ~= 2 && at ~= 7 && any(imag(v(:)) ~= 0))
      error('SpinTable:badValue', 'SpinTable: argument %d (%s) must be numbers, real but for M and B1', k + 1, name);
    end
    values{at} = double(v);
    if at ~= 2 && at ~= 7 && ~isreal(values{at})
      values{at} = real(values{at});
    end
    given(at) = true;
  end

  % The spin count: that of every field given per spin. B1 of more than
  % one row and column (or of one spin's row in a record) is one column
  % per channel.
  C = 1;
  if given(7) && ndims(values{7}) == 2 && (record || (size(values{7}, 1) > 1 && size(values{7}, 2) > 1))
    C = size(values{7}, 2);
  end
  N = [];
  for at = find(given)
    v = values{at};
    if at <= 2
      if size(v, 2) ~= 3 || ndims(v) ~= 2
        error('SpinTable:badSize', 'SpinTable: %s is %s; it must be N x 3 (one row [x y z] per spin) or 1 x 3', ...
              names{at}, sizeText(v));
      end
      n = size(v, 1);
    elseif at == 7 && C ~= 1
      n = size(v, 1);
    else
      if ~isvector(v) && ~isempty(v)
        error('SpinTable:badSize', 'SpinTable: %s is %s; it must be one value, one value per spin, or (B1) N x C for C channels', ...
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
           spread(values{5}, N, 1); M0; spread(values{7}, N, C); spread(values{8}, N, 1); ...
           spread(values{9}, N, 1)];
end

function rows = spread(v, N, width)
  % The value as `width` rows of N columns, one value (row) for every spin.
  if width > 1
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
  if ~isa(table, 'double') || ndims(table) ~= 2 || size(table, 1) < 7 || issparse(table)
    error('SpinTable:badTable', ['SpinTable: argument 1 is %s; a spin table is a double matrix of 13 rows ' ...
          '(12 + C for C channels, or 7 to 12 for the first fields alone)'], describe(table));
  end
  % 12 + C rows hold every field, with C channels of B1; 7 to 12 rows the
  % first fields alone (r, M, cs, then T1, T2, M0, B1, B0 in turn), each
  % missing field read back as no column.
  C = max(size(table, 1) - 12, 1);
  first = [1 4 7 8 9 10 11 11 + C 12 + C];
  width = [3 3 1 1 1 1 C 1 1];
  width(first + width - 1 > size(table, 1)) = 0;
  if nargin < 3
    out = struct();
    for at = 1:numel(names)
      out.(names{at}) = field(table, first(at), width(at));
    end
    return;
  end
  at = [];
  if isName(name)
    at = find(strcmp(names, name));
  end
  if isempty(at)
    error('SpinTable:unknownField', 'SpinTable: argument 2 is not a field name; the fields are %s', strjoin(names, ', '));
  end
  out = field(table, first(at), width(at));
end

function v = field(table, first, width)
  % One row per spin; real where the rows carry no imaginary part, as a
  % complex table's real rows do. A field of no rows is N x 0.
  if width == 0
    v = zeros(size(table, 2), 0);
    return;
  end
  v = table(first:first + width - 1, :).';
  if ~isreal(v) && ~any(imag(v(:)) ~= 0)
    v = real(v);
  end
end

function ok = isName(name)
  ok = ischar(name) && ndims(name) == 2 && size(name, 1) == 1;
end

function out = isOutOfMemory(err)
  % Octave's and MATLAB's identifiers of an allocation that failed, and the
  % message of a range too long to index.
  out = any(strcmp(err.identifier, {'Octave:bad-alloc', 'MATLAB:nomem', 'MATLAB:array:SizeLimitExceeded', ...
                                    'MATLAB:pmaxsize'})) || ...
        (isempty(err.identifier) && (~isempty(strfind(err.message, 'out of memory')) || ...
                                     ~isempty(strfind(err.message, 'invalid range'))));
end

function text = describe(v)
  text = sprintf('a %s %s', sizeText(v), class(v));
end

function text = sizeText(v)
  text = sprintf('%dx', size(v));
  text = text(1:end-1);
end
