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
  'SpinTable:badTable',       {ones(12, 3)}
  'SpinTable:badTable',       {single(table)}
};
for k = 1:rows(bad)
  expect_error(bad{k, 1}, @SpinTable, bad{k, 2}{:});
end
