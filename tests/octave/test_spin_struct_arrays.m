% Spin struct arrays, which are read and written a field at a time where
% every value is a plain real double and spin by spin otherwise: values of
% every shape and storage a field may hold give the spin table's results to
% the bit and keep their shapes; a fault anywhere, the last spin included,
% is worded as the spin-by-spin reading words it, naming the lowest spin.

n = 23;            % lane blocks and a part block
N = 16;
k = 0:N-1;
pulse = make_pulse(1e-3, 150 * sin(0.2 * k), 0.1 * k, 2 * ones(1, N), -3 * cos(0.3 * k), ...
                   ones(1, N));
rand('seed', 7); randn('seed', 7);
T = [rand(3, n) - 0.5; rand(3, n) - 0.5; 50 * randn(1, n); 0.5 + rand(1, n); ...
     0.05 + 0.05 * rand(1, n); ones(1, n); 1 + 0.1 * randn(1, n); 5 * randn(1, n); ...
     1 + 0.3 * randn(1, n)];
T(1:3, 6) = [0; 1; 2];
T(9, 8) = 0;       % given as -0 below, read as 0
% Two real transmit channels.
T2 = [T(1:11, :); 0.5 + 0.2 * rand(1, n); T(12:13, :)];

% The same spins in the layouts a field may come in. Every value plain: r
% and M as columns, M as 1x1x3, the last spin's M a column (so that the last
% element differs too), T2 as -0, a text field after the spin fields. Odd
% as well, where the spin-by-spin reading takes over: r as a range, M with
% a fourth value (kept), a complex B1 of imaginary part 0.
function spins = mixed(T, C, odd)
  spins = table_to_spins(T, C);
  spins(2).M = spins(2).M.';
  spins(3).r = spins(3).r.';
  spins(7).M = reshape(spins(7).M, 1, 1, 3);
  spins(8).T2 = -0;
  spins(end).M = spins(end).M.';
  for j = 1:numel(spins)
    spins(j).label = sprintf('spin %d', j);
  end
  if odd
    spins(5).M = [spins(5).M, 0.25];
    spins(6).r = 0:2;
    spins(9).B1 = complex(spins(9).B1, zeros(size(spins(9).B1)));
  end
end

function M = first_three(spins)
  M = zeros(3, numel(spins));
  for j = 1:numel(spins)
    M(:, j) = spins(j).M(1:3);
  end
end

% name, function, table, channels, extra arguments
calls = {
  'SimEnsemble',        @SimEnsemble,        T,  1, {pulse}
  'SimEnsembleIdeal',   @SimEnsembleIdeal,   T,  1, {pulse}
  'SimEnsembleComplex', @SimEnsembleComplex, T,  1, {pulse}
  'SimEnsembleMultiTx', @SimEnsembleMultiTx, T2, 2, {[pulse, setfield(pulse, 'RFphase', 0.7 + pulse.RFphase)]}
  'RecordEnsemble',     @RecordEnsemble,     T,  1, {pulse}
  'RecordPrecession',   @RecordPrecession,   T,  1, {pulse}
};
for c = 1:rows(calls)
  [name, f, table, C, args] = calls{c, :};
  outT = f(table, args{:});
  for odd = [false, true]
    spins = mixed(table, C, odd);
    before = spins;
    outS = f(spins, args{:});
    what = sprintf('%s (odd %d)', name, odd);
    assert(isequal(spins, before), [what ': the argument changed']);
    assert(isequal(first_three(outS), outT(4:6, :)), [what ': M differs from the table''s']);
    for j = 1:n
      assert(isequal(size(outS(j).M), size(spins(j).M)), sprintf('%s: spin %d: M shape', what, j));
    end
    assert(isequal(rmfield(outS, 'M'), rmfield(spins, 'M')), [what ': a field other than M changed']);
  end
  assert(outS(5).M(4) == 0.25, [name ': the fourth value of M was not kept']);
end

% A complex M somewhere: its imaginary parts kept, the others real.
function spins = real_parts(spins)
  for j = 1:numel(spins)
    spins(j).M = real(spins(j).M);
  end
end
spins = mixed(T, 1, false);
spins(4).M = spins(4).M + 0.5i;
out = SimEnsemble(spins, pulse);
outT = SimEnsemble(T, pulse);
assert(isequal(first_three(real_parts(out)), outT(4:6, :)));
assert(isequal(imag(out(4).M), 0.5 * ones(1, 3)) && isreal(out(3).M) && isreal(out(5).M));

% Faults: field, value, identifier, the message after "spin <k>: ".
faults = {
  'T2', -1,       'outOfRange', 'field ''T2'' is -1, a relaxation time of 0 s or more (0: at once, Inf: never) is needed'
  'T1', NaN,      'outOfRange', 'field ''T1'' is NaN, a relaxation time of 0 s or more (0: at once, Inf: never) is needed'
  'M', [],        'tooShort',   'field ''M'' has 0 values, 3 are needed'
  'r', [1 2],     'tooShort',   'field ''r'' has 2 values, 3 are needed'
  'cs', int8(3),  'notDouble',  'field ''cs'' is int8, a double array is needed'
  'B0', 'x',      'notDouble',  'field ''B0'' is char, a double array is needed'
  'M0', single(1),'notDouble',  'field ''M0'' is single, a double array is needed'
  'B1', true,     'notDouble',  'field ''B1'' is logical, a double array is needed'
};
spins = repmat(make_spin(), 1, n);
for q = 1:rows(faults)
  [field, value, id, text] = faults{q, :};
  for at = [1, 12, n]
    bad = spins;
    bad(at).(field) = value;
    err = caught_error(['SimEnsemble:' id], @SimEnsemble, bad, pulse);
    assert(strcmp(err.message, sprintf('SimEnsemble: spin %d: %s', at, text)), err.message);
  end
end
% Two faults: the lower spin is named, whatever the fields; B1, read after
% every other field of every spin, only where no other field is at fault.
bad = spins;
bad(9).T1 = -1;
bad(4).B0 = 'x';
err = caught_error('SimEnsemble:notDouble', @SimEnsemble, bad, pulse);
assert(strcmp(err.message, 'SimEnsemble: spin 4: field ''B0'' is char, a double array is needed'));
bad = spins;
bad(2).B1 = 'x';
bad(n).T1 = -1;
err = caught_error('SimEnsemble:outOfRange', @SimEnsemble, bad, pulse);
assert(strncmp(err.message, sprintf('SimEnsemble: spin %d: field ''T1'' is -1', n), 30), err.message);
