% Spin tables and the 'Threads' and 'Progress' options, for every function
% that takes spins, through the real host: a table gives the struct's M and
% signals to the bit; M is the same to the bit for any thread count; signals
% summed per chunk are the same for any thread count above one and within
% rounding of the one-thread sums.

N = 1024;          % 192 spins a chunk: 1037 spins make five chunks and a part
n = 1037;
k = 0:N-1;
pulse = make_pulse(3e-3, 150 * sin(0.004 * k), 0.001 * k, 2 * ones(1, N), ...
                   -3 * cos(0.002 * k), ones(1, N));
pulse2 = [pulse, setfield(pulse, 'RFphase', pulse.RFphase + 0.7)];

rand('seed', 3); randn('seed', 3);
T = [rand(3, n) - 0.5; rand(3, n) - 0.5; 50 * randn(1, n); ...
     0.5 + rand(1, n); 0.05 + 0.05 * rand(1, n); ones(1, n); ...
     1 + 0.1 * randn(1, n); 5 * randn(1, n); 1 + 0.3 * randn(1, n)];
% Complex M for every third spin, complex B1 for every fifth.
Tc = complex(T, zeros(size(T)));
Tc(4:6, 1:3:n) = Tc(4:6, 1:3:n) + 1i * (rand(3, numel(1:3:n)) - 0.5);
Tc(11, 1:5:n) = Tc(11, 1:5:n) + 0.3i;
% Two transmit channels: 14 rows.
T2 = [T(1:10, :); T(11, :); 0.5 - 0.2i * ones(1, n); T(12:13, :)];

% name, function, table, channels, extra arguments, results
calls = {
  'SimEnsemble',           @SimEnsemble,           Tc, 1, {pulse}, 1
  'SimEnsembleComplex',    @SimEnsembleComplex,    Tc, 1, {pulse}, 1
  'SimEnsembleMultiTx',    @SimEnsembleMultiTx,    T2, 2, {pulse2}, 1
  'SimEnsembleIdeal',      @SimEnsembleIdeal,      Tc, 1, {pulse}, 1
  'RecordEnsemble',        @RecordEnsemble,        Tc, 1, {pulse}, 2
  'RecordEnsembleUniform', @RecordEnsembleUniform, T,  1, {pulse, 0.4, 0.03, 1}, 2
  'RecordPrecession',      @RecordPrecession,      T,  1, {pulse}, 3
};

for c = 1:size(calls, 1)
  [name, f, table, C, args, nout] = calls{c, :};
  spins = table_to_spins(table, C);
  before = table;

  % Struct against table: M and every signal to the bit, other rows copied.
  outS = cell(1, nout); outT = cell(1, nout);
  [outS{:}] = f(spins, args{:});
  [outT{:}] = f(table, args{:});
  assert(isequal(table, before), [name ': the table argument changed']);
  assert(isequal(size(outT{1}), size(table)) && iscomplex(outT{1}) == iscomplex(table), ...
         [name ': the result table is not of the argument''s size and form']);
  Ms = reshape([outS{1}.M], 3, []);
  assert(isequal(real(outT{1}(4:6, :)), real(Ms)), [name ': M differs between struct and table']);
  assert(isequal(imag(outT{1}(4:6, :)), imag(Ms)), [name ': imaginary M differs']);
  others = [1:3, 7:size(table, 1)];
  assert(isequal(outT{1}(others, :), table(others, :)), [name ': a row other than M changed']);
  for r = 2:nout
    assert(isequal(outS{r}, outT{r}), sprintf('%s: result %d differs between struct and table', name, r));
  end

  % Thread counts: M and every signal the same to the bit, one thread and
  % the plain call included (fixed chunks, summed pairwise in an order set
  % by the spin and step counts).
  for threads = [1 2 3 7]
    outP = cell(1, nout);
    [outP{:}] = f(table, args{:}, 'Threads', threads);
    assert(isequal(outP{1}, outT{1}), sprintf('%s: M with %d threads differs', name, threads));
    for r = 2:nout
      assert(isequal(outP{r}, outT{r}), ...
             sprintf('%s: result %d depends on the thread count (%d)', name, r, threads));
    end
  end
  % Structs take the options too; every core is 'Threads', 0.
  outQ = cell(1, nout);
  [outQ{:}] = f(spins, args{:}, 'threads', 0, 'Progress', false);
  assert(isequal(reshape([outQ{1}.M], 3, []), Ms), [name ': M with every core differs']);
  for r = 2:nout
    assert(isequal(outQ{r}, outS{r}), sprintf('%s: result %d with every core differs', name, r));
  end

  % Too few rows: the rows wanted are named.
  try
    f(table(1:6, :), args{:});
    error('test:noError', '%s accepted a short table', name);
  catch err
    assert(strcmp(err.identifier, [name ':tooShort']), err.message);
    assert(~isempty(strfind(err.message, 'r (3 rows), M (3), cs')), err.message);
  end
  expect_error([name ':badOption'], f, table, args{:}, 'Threads', -1);
  expect_error([name ':badOption'], f, table, args{:}, 'Threads', 1.5);
  % true and false are no thread counts, and 'Progress' is true or false.
  for bad = {{'Threads', false}, {'Threads', true}, {'Progress', 2}, {'Progress', -1}, ...
             {'Progress', 0.5}}
    err = caught_error([name ':badOption'], f, table, args{:}, bad{1}{:});
    assert(~isempty(strfind(err.message, ['(''' bad{1}{1} ''')'])), err.message);
  end
  expect_error([name ':badOption'], f, table, args{:}, 'Spins', 2);
  expect_error([name ':nargin'], f, table, args{:}, 'Threads');
  expect_error([name ':notDouble'], f, sparse(table), args{:});
end

% A table of more than two dimensions, and bad option values.
expect_error('SimEnsemble:badShape', @SimEnsemble, zeros(13, 2, 2), pulse);
expect_error('SimEnsemble:badOption', @SimEnsemble, T, pulse, 'Progress', 'yes');
expect_error('SimEnsemble:badOption', @SimEnsemble, T, pulse, 'Threads', [2 3]);
expect_error('SimEnsemble:badOption', @SimEnsemble, T, pulse, 3, 2);
assert(isequal(SimEnsemble(T, pulse, 'PROGRESS', true, 'threads', 1), SimEnsemble(T, pulse)));
assert(isequal(SimEnsemble(T, pulse, 'Progress', 1), SimEnsemble(T, pulse, 'Progress', 0)));

% A table with no spins, and a pulse with no steps.
assert(isequal(SimEnsemble(zeros(13, 0), pulse), zeros(13, 0)));
[out, signal] = RecordEnsemble(T(:, 1:10), make_pulse(1e-3, zeros(1, 0)), 'Threads', 4);
assert(isequal(out, T(:, 1:10)) && isempty(signal));
% The channels' rows: two channels need 11 + 2 rows before RS.
try
  SimEnsembleMultiTx(T2(1:12, :), pulse2);
  error('test:noError', 'a short two-channel table was accepted');
catch err
  assert(strcmp(err.identifier, 'SimEnsembleMultiTx:tooShort'), err.message);
  assert(~isempty(strfind(err.message, 'B1 (2 rows, one per transmit channel), B0')), err.message);
end

% Large chunks: with one step a chunk holds 6144 spins, so 20000 spins make
% three full chunks and a part. Each chunk writes its own columns of the
% result; any run of columns, given alone, comes back as those columns of
% the whole (the spins are independent), for every thread count, real and
% complex tables alike.
nBig = 20000;
one = make_pulse(5e-6, 200, 0, 10, -5, 2);
big = [rand(3, nBig) - 0.5; rand(3, nBig) - 0.5; 50 * randn(1, nBig); ...
       0.5 + rand(1, nBig); 0.05 + 0.05 * rand(1, nBig); ones(1, nBig); ...
       1 + 0.1 * randn(1, nBig); 5 * randn(1, nBig); ones(1, nBig)];
bigc = complex(big, zeros(size(big)));
bigc(4:6, 2:7:nBig) = bigc(4:6, 2:7:nBig) + 0.2i;
bigc(11, 3:11:nBig) = bigc(11, 3:11:nBig) - 0.4i;
for f = {@SimEnsemble, @SimEnsembleComplex, @SimEnsembleIdeal}
  for table = {big, bigc}
    whole = f{1}(table{1}, one);
    for threads = [2 5]
      assert(isequal(f{1}(table{1}, one, 'Threads', threads), whole), ...
             sprintf('%s: a large table with %d threads differs', func2str(f{1}), threads));
    end
    % Columns across the first chunk border, and the last columns.
    for cols = {6000:6300, 18300:nBig}
      assert(isequal(f{1}(table{1}(:, cols{1}), one), whole(:, cols{1})), ...
             sprintf('%s: columns %d..%d alone differ from the whole', func2str(f{1}), ...
                     cols{1}(1), cols{1}(end)));
    end
  end
end

% Bad values in late chunks (192 spins a chunk here): the lowest bad spin is
% named, T1 before T2 of one spin, with the same identifier and message on
% every thread count; the caller's variables stay as they were.
bad = T;
bad(9, 1000) = -2;     % T2 of spin 1000, chunk 6
bad(8, 700) = -Inf;    % T1 of spin 700, chunk 4
bad(9, 300) = -1;      % T2 of spin 300, chunk 2
bad(8, 300) = -1;      % T1 of the same spin
kept = bad;
for f = {@SimEnsemble, @RecordEnsemble, @SimEnsembleComplex}
  name = func2str(f{1});
  out = 'untouched';
  first = '';
  for threads = [1 2 3 7]
    err = [];
    try
      out = f{1}(bad, pulse, 'Threads', threads);
    catch err
    end
    assert(~isempty(err) && strcmp(err.identifier, [name ':outOfRange']), [name ': no outOfRange']);
    assert(~isempty(strfind(err.message, 'spin 300: row 8 (T1) is -1')), err.message);
    if isempty(first)
      first = err.message;
    end
    assert(strcmp(err.message, first), [name ': the message depends on the thread count']);
  end
  assert(isequal(bad, kept) && strcmp(out, 'untouched'), [name ': the caller''s data changed']);
end

% Three transmit channels with complex sensitivities, on several threads:
% the table gives the struct's M to the bit.
T3 = [T(1:10, :); T(11, :) + 0.2i; 0.5 - 0.3i * ones(1, n); 0.3 + 0.1i * (1:n) / n; T(12:13, :)];
pulse3 = [pulse2, setfield(pulse, 'RFphase', pulse.RFphase - 0.4)];
outS = SimEnsembleMultiTx(table_to_spins(T3, 3), pulse3);
Ms = reshape([outS.M], 3, []);
for threads = [1 2 4]
  out3 = SimEnsembleMultiTx(T3, pulse3, 'Threads', threads);
  assert(isequal(out3(4:6, :), Ms), sprintf('three channels, %d threads: M differs', threads));
  assert(isequal(out3([1:3, 7:end], :), T3([1:3, 7:end], :)), 'three channels: other rows changed');
end
