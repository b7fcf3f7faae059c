% SpinTable: the table it builds from named fields plays in a simulator as
% the struct array of the same spins does (to the bit); defaults are those
% of a spin at rest; scalars spread over the spins; the table reads back by
% name in the layout it was given; bad names and sizes are refused with
% their identifiers.

n = 7;
x = linspace(-0.1, 0.1, n)';
T1 = 0.5 + (1:n)' / 10;
table = SpinTable('r', [x, 0 * x, x / 2], 'T1', T1, 'T2', 0.08, 'cs', 20);
assert(isequal(size(table), [13 n]));
spins = repmat(make_spin('T2', 0.08, 'cs', 20), n, 1);
for k = 1:n
  spins(k).r = [x(k) 0 x(k) / 2];
  spins(k).T1 = T1(k);
end
N = 200;
pulse = make_pulse(2e-3, 300 * ones(1, N), zeros(1, N), 400 * ones(1, N), zeros(1, N), ...
                   -100 * ones(1, N));
[out, signal] = RecordEnsemble(spins, pulse);
[outTable, signalTable] = RecordEnsemble(table, pulse);
assert(isequal(signalTable, signal));
assert(isequal(outTable(4:6, :), reshape([out.M], 3, n)));

% Defaults of a spin at rest, scalars spread, every field read back.
rest = SpinTable();
assert(isequal(rest, [0 0 0 0 0 1 0 Inf Inf 1 1 0 1]'));
assert(isequal(SpinTable('M0', [2 3]), [zeros(5, 2); 2 3; 0 0; Inf(2, 2); 2 3; 1 1; 0 0; 1 1]));
M = [1 0 0; 0 1i 0];
t = SpinTable('M', M, 'RS', [0.5; 2], 'B0', 7, 'B1', [1 0.9]);
assert(isequal(SpinTable(t, 'M'), M) && isequal(SpinTable(t, 'RS'), [0.5; 2]));
assert(isequal(SpinTable(t, 'B0'), [7; 7]) && isequal(SpinTable(t, 'T2'), [Inf; Inf]));
fields = SpinTable(t);
assert(isequal(fieldnames(fields)', {'r', 'M', 'cs', 'T1', 'T2', 'M0', 'B1', 'B0', 'RS'}));
assert(isequal(SpinTable(fields), t));
% Two transmit channels: B1 reads back as its two rows.
t2 = [t(1:11, :); 0.5 0.5; t(12:13, :)];
assert(isequal(SpinTable(t2, 'B1'), [1 0.5; 0.9 0.5]) && isequal(SpinTable(t2, 'RS'), [0.5; 2]));
assert(isequal(size(SpinTable('r', zeros(0, 3))), [13 0]));

% Every table a function takes is what its read-back builds: 13 rows, or
% 12 + C for C transmit channels; real, complex M, complex B1; no spin, one
% spin, several. Complex exactly where an imaginary part is not 0.
rand('seed', 31);
randn('seed', 31);
for trial = 1:600
  N = mod(trial, 5);
  C = 1 + mod(floor(trial / 5), 4);
  T = randn(12 + C, N);
  T(8:9, :) = abs(T(8:9, :));
  if mod(trial, 3) == 1
    T(11:10 + C, :) = T(11:10 + C, :) + 1i * randn(C, N);
  end
  if mod(trial, 7) < 2
    T(4:6, :) = T(4:6, :) + 1i * randn(3, N);
  end
  % The channels named; without them a table of 16 rows or more reads as
  % one of 12 + C rows too, warning that v (and D) could stand there.
  U = SpinTable(SpinTable(T, 'Channels', C));
  assert(isequal(size(U), size(T)) && isequal(U, T), 'trial %d: %d x %d table', trial, 12 + C, N);
  assert(iscomplex(U) == any(imag(T(:)) ~= 0), 'trial %d: complexity', trial);
  state = warning('error', 'SpinTable:ambiguousRows');
  try
    assert(isequal(SpinTable(SpinTable(T)), T), 'trial %d: channels from the rows', trial);
    assert(C < 4, 'trial %d: no warning for %d rows', trial, 12 + C);
  catch err
    assert(C >= 4 && strcmp(err.identifier, 'SpinTable:ambiguousRows'), 'trial %d: %s', trial, err.message);
    warning('off', 'SpinTable:ambiguousRows');
    assert(isequal(SpinTable(SpinTable(T)), T), 'trial %d: channels from the rows', trial);
  end
  warning(state);
  if N >= 2
    % The same by name, field by field.
    names = fieldnames(SpinTable(T, 'Channels', C))';
    pairs = [names; cellfun(@(n) SpinTable(T, n, 'Channels', C), names, 'UniformOutput', false)];
    assert(isequal(SpinTable(pairs{:}), T), 'trial %d: by name', trial);
  end
end
% The tables of the first fields alone that some functions take (7 rows for
% RecordEnsembleUniform, 10 for RecordPrecession, 12 for SimEnsemble): the
% missing fields read back as no column, and the record gives the table.
for R = 7:12
  for N = [0 1 3]
    T = randn(R, N);
    if R >= 11
      T(11, :) = T(11, :) + 1i * randn(1, N);   % complex B1
    end
    fields = SpinTable(T);
    assert(isequal(SpinTable(fields), T) && isequal(size(SpinTable(fields)), [R N]), '%d rows, %d spins', R, N);
    assert(isequal(size(SpinTable(T, 'RS')), [N 0]));
  end
end
% A real table held as complex (as MATLAB keeps it) reads back as real.
assert(isreal(SpinTable(complex(table, 0), 'T1')) && isequal(SpinTable(SpinTable(complex(table, 0))), table));

% The tables SimEnsembleComplex and SimEnsembleMultiTx take, by name, play
% as the struct arrays of the same spins do.
N = 100;
steps = 40;
pulse = make_pulse(1e-3, 200 * ones(1, steps), zeros(1, steps), zeros(1, steps), zeros(1, steps), ...
                   3e3 * ones(1, steps));
x = linspace(-2e-3, 2e-3, 3)';
B1 = [1; 0.8i; -0.5 + 0.5i];
spins = repmat(make_spin('T2', 0.05), 3, 1);
for k = 1:3
  spins(k).r = [0 0 x(k)];
  spins(k).B1 = B1(k);
end
table = SpinTable('r', [0 * x, 0 * x, x], 'T2', 0.05, 'B1', B1);
out = SimEnsembleComplex(spins, pulse);
assert(isequal(SimEnsembleComplex(table, pulse)(4:6, :), reshape([out.M], 3, 3)));
B1 = [1 0.5i; 0.8i -1; 0.3 0.2 + 0.7i];
channel = make_pulse(1e-3, 200 * ones(1, steps), zeros(1, steps), zeros(1, steps), zeros(1, steps), ...
                     3e3 * ones(1, steps));
twoChannels = [channel, setfield(channel, 'RFphase', pi / 3 + zeros(1, steps))];
for k = 1:3
  spins(k).B1 = B1(k, :);
end
table = SpinTable('r', [0 * x, 0 * x, x], 'T2', 0.05, 'B1', B1, 'B0', [0; 10; 20]);
assert(isequal(size(table), [14 3]) && isequal(table(11:12, :), B1.') && isequal(table(13, :), [0 10 20]));
assert(isequal(SpinTable(table, 'B1'), B1));
for k = 1:3
  spins(k).B0 = 10 * (k - 1);
end
out = SimEnsembleMultiTx(spins, twoChannels);
assert(isequal(SimEnsembleMultiTx(table, twoChannels)(4:6, :), reshape([out.M], 3, 3)));
% One spin of two channels: a record of one row per field, as read back.
one = SpinTable(table(:, 2));
assert(isequal(size(one.B1), [1 2]) && isequal(SpinTable(one), table(:, 2)));

% name, arguments
bad = {
  'SpinTable:unknownField',   {'T3', 1}
  'SpinTable:unknownField',   {'t1', 1}
  'SpinTable:unknownField',   {'r', [0 0 0], 5, 1}
  'SpinTable:unknownField',   {table, 'x'}
  'SpinTable:duplicateField', {'T1', 1, 'T1', 2}
  'SpinTable:nargin',         {'T1'}
  'SpinTable:badSize',        {'r', [1 2]}
  'SpinTable:badSize',        {'r', zeros(3, 2)}
  'SpinTable:badSize',        {'r', zeros(2, 3), 'T1', [1 2 3]}
  'SpinTable:badSize',        {'T1', ones(2, 2)}
  'SpinTable:badValue',       {'T1', 'a'}
  'SpinTable:badValue',       {'B0', 1i}
  'SpinTable:badTable',       {ones(6, 3)}
  'SpinTable:badTable',       {single(table)}
  'SpinTable:badValue',       {'B0', 1i}
  'SpinTable:badValue',       {'r', [1 2 3i]}
  'SpinTable:nargin',         {table, 'r', 'M'}
  'SpinTable:unknownField',   {table, reshape('rr', 1, 1, 2)}
  'SpinTable:unknownField',   {reshape('rr', 1, 1, 2), 1}
  'SpinTable:badSize',        {'B1', ones(2, 2), 'T1', [1 2 3]}
  'SpinTable:outOfMemory',    {'T1', 1:1e15}
};
for k = 1:rows(bad)
  expect_error(bad{k, 1}, @SpinTable, bad{k, 2}{:});
end
try
  [a, b] = SpinTable(table);
  error('test:noError', 'two results given');
catch err
  assert(strcmp(err.identifier, 'SpinTable:nargout'), err.identifier);
end
