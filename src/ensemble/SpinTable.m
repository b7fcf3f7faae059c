function varargout = SpinTable(varargin)
% Build a spin table from named fields, or read one back by name.
%
%   table = SpinTable('name', value, ...)
%   table = SpinTable(fields)
%   value = SpinTable(table, name)
%   fields = SpinTable(table)
%   ... = SpinTable(table, ..., 'Channels', C)
%
%   Builds the spin table that every simulator, recorder and tracer of the
%   toolbox takes in place of a struct array of spins: a double matrix with
%   one column per spin and the fields as rows in their positional order,
%   r (rows 1-3), M (4-6), cs (7), T1 (8), T2 (9), M0 (10), B1 (11), B0 (12),
%   RS (13), v (14-16), D (17); with C transmit channels (SimEnsembleMultiTx)
%   B1 takes rows 11 to 10 + C, and the fields after it follow. Fields not
%   given take the values of a spin at rest: M = [0 0 M0], T1 = T2 = Inf,
%   M0 = 1, B1 = 1, B0 = 0, RS = 1, cs = 0, v = [0 0 0], D = 0. The rows of
%   v and D are optional: a table ends before them (13 rows, 12 + C) unless
%   v or D is given, and a table without them is one of spins at rest in
%   them. A field given as one value (one row of three for r, M and v) holds
%   for every spin; the others give one value (one row) per spin, and the
%   spin count is theirs. Read back, a table gives each field by its name in
%   the same layout, and SpinTable(SpinTable(table)) is the table.
%
%   Input
%     name, value  pairs of a field name (r, M, cs, T1, T2, M0, B1, B0, RS,
%            v, D, exactly so written) and its value, numeric or logical:
%              r      positions, N x 3 (x, y, z in the unit of the
%                     gradients, m for a sequence file's Hz/m) or 1 x 3
%              M      magnetisations, N x 3 or 1 x 3, real or complex
%              B1     transmit sensitivity, real or complex: one value, N
%                     values (a row or a column), or N x C for C transmit
%                     channels (one row per spin, N of 2 or more)
%              v      velocities, N x 3 or 1 x 3, in the unit of r per
%                     second (m/s): the spin is at r + v*t, t from the
%                     start of the call
%              D      diffusion coefficients, in the unit of r squared per
%                     second (m^2/s)
%              cs, T1, T2, M0, B0, RS, D  one value, or N values (a row
%                     or a column), real
%     fields  a scalar struct whose fields are such names and values: the
%            same as the pairs. A struct of all nine fields before v, each
%            with one row per spin (what SpinTable(table) returns, with v
%            and D where the table has them), gives one spin of C channels
%            too: its B1 is then 1 x C
%     table  a spin table, a double matrix of 13 rows and one column per
%            spin (12 + C rows for C transmit channels, as SimEnsembleMultiTx
%            takes it: B1 is then rows 11 to 10 + C), each followed by the
%            rows of v (3) and D (1) where it has them, or of 7 to 12 rows,
%            the first fields alone, as some functions take it (a field
%            not in it reads back as N x 0, and such a struct gives it; an
%            optional field not in it is not in the struct)
%     name   the field to read, a char row (one of the names above)
%     C      the transmit channels of the table: by default a table of
%            12 + C rows is one of C channels without v and D, as such
%            tables have always been read; a table of 16 rows or more may
%            also be one of fewer channels followed by v (and D), so that
%            reading it without C warns (ambiguousRows) where the answer
%            depends on it (B1 and the fields after it, or the whole
%            struct); SpinTable(table, ..., 'Channels', C) settles it
%
%   Output
%     table   the spin table, 13 x N (12 + C x N for C channels; 3 rows
%             more with v, 4 with D), complex where M or B1 is
%     value   the field named, one row per spin: N x 3 for r, M and v,
%             N x 1 for the others (N x C for B1 of C channels)
%     fields  a struct of every field so read, in positional order
%
%   Errors carry identifiers SpinTable:<reason>: unknownField (a name that is
%   not a field), duplicateField, badSize (a value of another shape, or of
%   another spin count than the others, naming both), badValue (not numeric,
%   or complex where the field is real, or a C that is not a whole number of
%   1 or more), badTable (a table that is not a double matrix of at least 7
%   rows, or whose rows end inside a field's for its channels), nargin (a
%   name without its value, or more arguments to read a table), nargout
%   (more than one result), outOfMemory (a table larger than memory).
%
%   Example: a square of 11 x 11 spins 5 mm apart, tissue relaxation, and
%   its positions read back
%     [x, y] = meshgrid((-5:5) * 5e-3);
%     table = SpinTable('r', [x(:) y(:) 0*x(:)], 'T1', 1, 'T2', 0.08);
%     size(table)                        % 13 x 121
%     r = SpinTable(table, 'r');         % 121 x 3, as given
%     s = SpinTable(table);  s.M(1, :)   % at rest: 0 0 1
%   for two transmit channels (SimEnsembleMultiTx), one B1 column each
%     two = SpinTable('r', [x(:) y(:) 0*x(:)], 'B1', [1 + 0*x(:), 0.5i + 0*x(:)]);
%     size(two)                          % 14 x 121
%   and the same spins flowing along x at 0.1 m/s
%     flow = SpinTable('r', [x(:) y(:) 0*x(:)], 'v', [0.1 0 0]);
%     size(flow)                         % 16 x 121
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
%!test
%! t = SpinTable('v', [1 2 3], 'D', [1e-9 2e-9]);
%! assert(size(t), [17 2]);
%! assert(t(14:17, 2).', [1 2 3 2e-9]);
%! assert(SpinTable(t, 'v', 'Channels', 1), [1 2 3; 1 2 3]);
%! assert(SpinTable(SpinTable(t, 'Channels', 1)), t);
%! assert(SpinTable(SpinTable(t(1:16, :), 'Channels', 1)), t(1:16, :));
%! assert(isfield(SpinTable(t, 'Channels', 1), 'D') && ~isfield(SpinTable(t(1:13, :)), 'v'));
%!test
%! % Without 'Channels', 17 rows read as 5 channels, as they always have,
%! % with a warning where v and D could stand instead; r to cs need none.
%! t = SpinTable('v', [1 2 3], 'D', [1e-9 2e-9]);
%! state = warning('error', 'SpinTable:ambiguousRows');
%! assert(SpinTable(t, 'r'), zeros(2, 3));
%! warning(state);
%! warning('off', 'SpinTable:ambiguousRows', 'local');
%! assert(size(SpinTable(t, 'B1')), [2 5]);
%!warning <reads as one of 5 transmit channels> SpinTable(SpinTable('v', [1 2 3], 'D', 0), 'B1');
%!test
%! t = SpinTable('B1', [1 1i; 0.5 -1], 'v', [0 0 1]);
%! assert(size(t), [17 2]);
%! assert(SpinTable(t, 'B1', 'Channels', 2), [1 1i; 0.5 -1]);
%! assert(SpinTable(t, 'v', 'Channels', 2), [0 0 1; 0 0 1]);
%! assert(SpinTable(SpinTable(t, 'Channels', 2)), t);
%!error id=SpinTable:badTable SpinTable(zeros(15, 1), 'Channels', 1)
%!error id=SpinTable:badValue SpinTable(zeros(13, 1), 'Channels', 0)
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
  fields = spinFields();
  names = fields.names;
  if nargin >= 1 && isnumeric(varargin{1})
    args = varargin;
    C = [];
    if numel(args) >= 3 && isName(args{end - 1}) && strcmp(args{end - 1}, 'Channels')
      C = args{end};
      if ~(isnumeric(C) && isscalar(C) && isreal(C) && C >= 1 && C == fix(C) && C < Inf)
        error('SpinTable:badValue', 'SpinTable: ''Channels'' must be a whole number of 1 or more');
      end
      C = double(C);
      args = args(1:end - 2);
    end
    if numel(args) > 2
      error('SpinTable:nargin', ['SpinTable: a table is read back with 1 or 2 arguments (table, name), ' ...
            'and ''Channels'', C after them, %d given'], nargin);
    end
    out = readTable(fields, C, args{:});
    return;
  end
  if nargin == 1 && isstruct(varargin{1})
    if numel(varargin{1}) ~= 1
      error('SpinTable:badValue', 'SpinTable: argument 1 is a struct array; a scalar struct of fields is needed');
    end
    f = varargin{1};
    [record, rows, C] = isRecord(fields, f);
    given = fieldnames(f)';
    if record
      [first, width] = layout(fields, C);
      given = names(isfield(f, names) & first + width - 1 <= rows);
    end
    pairs = [given; cellfun(@(n) f.(n), given, 'UniformOutput', false)];
    out = buildTable(fields, pairs(:)', record);
    if rows < size(out, 1)
      out = out(1:rows, :);
    end
    return;
  end
  out = buildTable(fields, varargin, false);
end

function f = spinFields()
  % The spin fields in their positional order: name, rows (0: one per
  % transmit channel), value at rest (M: [0 0 M0]), whether a table may end
  % before it (the optional fields, after the others), and whether it may be
  % complex.
  f.names = {'r', 'M', 'cs', 'T1', 'T2', 'M0', 'B1', 'B0', 'RS', 'v', 'D'};
  f.rows = [3 3 1 1 1 1 0 1 1 3 1];
  f.rest = {[0 0 0], [], 0, Inf, Inf, 1, 1, 0, 1, [0 0 0], 0};
  f.optional = [false(1, 9), true, true];
  f.complex = strcmp(f.names, 'M') | strcmp(f.names, 'B1');
end

function [first, width] = layout(fields, C)
  % The first row and the rows of each field in a table of C channels.
  width = fields.rows + C * (fields.rows == 0);
  first = cumsum([1, width(1:end - 1)]);
end

function [C, ambiguous] = channelsOf(fields, rows)
  % The channels of a table of `rows` rows, as a table of 12 + C rows has
  % always been read: C channels of B1 and no optional fields (tables kept
  % from before v and D read as they did). A table of 16 rows or more may
  % also be one of fewer channels followed by v (and D): `ambiguous` says
  % so, and 'Channels', C settles it.
  [~, width] = layout(fields, 1);
  all = sum(width(~fields.optional));
  C = max(1, rows - all + 1);
  ambiguous = rows >= all + width(find(fields.optional, 1));
end

function [record, rows, C] = isRecord(fields, f)
  % Every field, each with one row per spin: what readTable gives back, in
  % which a B1 of one row is one spin's channels. The fields after cs may
  % end in fields of no column (N x 0), as a table of fewer rows reads
  % back, and the optional fields may be left out as a table without them
  % reads back: rows is then the rows of those before them (Inf: every row).
  names = fields.names;
  rows = Inf;
  C = 1;
  present = isfield(f, names);
  record = isequal(sort(fieldnames(f)'), sort(names(present))) && all(present | fields.optional);
  if ~record
    return;
  end
  N = size(f.r, 1);
  B1 = find(fields.rows == 0);
  C = max(size(f.B1, 2), 1);
  [first, width] = layout(fields, C);
  absent = false;
  for at = 1:numel(names)
    if ~present(at)
      v = zeros(N, 0);
    else
      v = f.(names{at});
    end
    if at > 3 && ndims(v) == 2 && size(v, 1) == N && size(v, 2) == 0 && (C == 1 || fields.optional(at))
      if ~absent
        rows = first(at) - 1;
      end
      absent = true;
      continue;
    end
    columns = max(fields.rows(at), 1);
    record = record && ~absent && ndims(v) == 2 && size(v, 1) == N && ...
             (size(v, 2) == columns || (at == B1 && size(v, 2) >= 1));
  end
  if ~record
    rows = Inf;
    C = 1;
  end
end

function table = buildTable(fields, pairs, record)
  names = fields.names;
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
    if ~(isnumeric(v) || islogical(v)) || (~isreal(v) && ~fields.complex(at) && any(imag(v(:)) ~= 0))
      error('SpinTable:badValue', 'SpinTable: argument %d (%s) must be numbers, real but for M and B1', k + 1, name);
    end
    values{at} = double(v);
    if ~fields.complex(at) && ~isreal(values{at})
      values{at} = real(values{at});
    end
    given(at) = true;
  end

  % The spin count: that of every field given per spin. B1 of more than
  % one row and column (or of one spin's row in a record) is one column
  % per channel.
  B1 = find(fields.rows == 0);
  C = 1;
  if given(B1) && ndims(values{B1}) == 2 && (record || (size(values{B1}, 1) > 1 && size(values{B1}, 2) > 1))
    C = size(values{B1}, 2);
  end
  N = [];
  for at = find(given)
    v = values{at};
    if fields.rows(at) == 3
      if size(v, 2) ~= 3 || ndims(v) ~= 2
        error('SpinTable:badSize', 'SpinTable: %s is %s; it must be N x 3 (one row [x y z] per spin) or 1 x 3', ...
              names{at}, sizeText(v));
      end
      n = size(v, 1);
    elseif at == B1 && C ~= 1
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

  % The fields that are not optional, then the optional ones up to the last
  % given.
  values(~given) = fields.rest(~given);
  held = ~fields.optional;
  held(1:find(given & fields.optional, 1, 'last')) = true;
  M = find(strcmp(names, 'M'));
  M0 = find(strcmp(names, 'M0'));
  [~, width] = layout(fields, C);
  parts = cell(numel(names), 1);
  for at = find(held)
    parts{at} = spread(values{at}, N, width(at));
  end
  if ~given(M)
    parts{M} = [zeros(2, N); parts{M0}];
  end
  table = vertcat(parts{:});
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

function out = readTable(fields, C, table, name)
  names = fields.names;
  [first, width] = layout(fields, 1);
  fewest = first(strcmp(names, 'cs'));   % the rows up to cs
  if ~isa(table, 'double') || ndims(table) ~= 2 || size(table, 1) < fewest || issparse(table)
    error('SpinTable:badTable', ['SpinTable: argument 1 is %s; a spin table is a double matrix of 13 rows ' ...
          '(12 + C for C channels, or 7 to 12 for the first fields alone; v and D may follow)'], describe(table));
  end
  % Every field with C channels of B1, then the optional fields as far as
  % the table holds them; or the first fields alone (r, M, cs, then T1, T2,
  % M0, B1, B0 in turn), each missing field read back as no column (the
  % optional ones not at all).
  R = size(table, 1);
  ambiguous = false;
  if isempty(C)
    [C, ambiguous] = channelsOf(fields, R);
  end
  [first, width] = layout(fields, C);
  last = first + width - 1;
  inside = find(first <= R & last > R, 1);
  if ~isempty(inside) || R > last(end)
    error('SpinTable:badTable', ['SpinTable: argument 1 has %d rows, which a table of %d channel%s ' ...
          'cannot have (%s: rows %d to %d)'], R, C, plural(C), names{max([inside, 1])}, ...
          first(max([inside, 1])), last(max([inside, 1])));
  end
  width(last > R) = 0;
  if ambiguous && (nargin < 4 || (isName(name) && ~any(strcmp(name, names(1:find(fields.rows == 0) - 1)))))
    warning('SpinTable:ambiguousRows', ['SpinTable: a table of %d rows reads as one of %d transmit ' ...
            'channels, without v and D; for one of fewer channels followed by v (and D), give ' ...
            '''Channels'', C'], R, C);
  end
  if nargin < 4
    out = struct();
    for at = 1:numel(names)
      if width(at) > 0 || ~fields.optional(at)
        out.(names{at}) = field(table, first(at), width(at));
      end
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

function text = plural(n)
  text = '';
  if n ~= 1
    text = 's';
  end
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
