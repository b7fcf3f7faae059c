% Every optional spin field (core/spin_fields.h, as spin_field_listing
% gives it) through every function that reads it. At rest, the field changes
% nothing: a table that ends before its rows, one that holds them at rest, a
% struct array without the field, with it at rest and with its values empty
% give the same bits. Off rest, a table and the struct array of the same
% spins give the same bits, and not those of spins at rest (the function
% reads the field). A table that ends inside the field's rows is refused.

function test_optional_spin_fields()
  L = spin_field_listing();
  assert(any(L.optional), 'the table has optional fields');
  N = 30;
  k = 0:N - 1;
  p = make_pulse(3e-3, 150 * sin(0.2 * k), 0.1 * k, 2e3 * cos(0.3 * k), 1e3 + 0 * k, ...
                 -3e3 * sin(0.25 * k));
  n = 9;
  x = linspace(-0.01, 0.01, n)';
  still = SpinTable('r', [x, x .^ 2, -x / 2], 'M', [0.2 0 0.9], 'T1', 0.5, 'T2', 0.04 + x, ...
                    'cs', 30 * x / 0.01);
  rand('seed', 5);
  for f = find(L.optional)
    name = L.names{f};
    rows = L.first(f):L.first(f) + L.rows(f) - 1;
    fields = SpinTable(still);
    fields.(name) = L.rest(f) * ones(n, L.rows(f));
    atRest = SpinTable(fields);
    moving = atRest;
    moving(rows, :) = L.rest(f) + scaleOf(name) * rand(L.rows(f), n);
    for reader = L.readers{f}
      run = caller(reader{1}, p);
      expected = run(still);
      assert(isequal(run(atRest), expected), '%s: %s at rest in a table', reader{1}, name);
      assert(isequal(run(table_to_spins(still)), expected), '%s: the struct array', reader{1});
      s = table_to_spins(atRest);
      assert(isequal(run(s), expected), '%s: %s at rest in a struct array', reader{1}, name);
      [s.(name)] = deal([]);
      assert(isequal(run(s), expected), '%s: %s empty in a struct array', reader{1}, name);
      got = run(moving);
      assert(isequal(run(table_to_spins(moving)), got), '%s: %s in a table and a struct array', ...
             reader{1}, name);
      assert(~isequal(got, expected), '%s: %s off rest changes nothing', reader{1}, name);
      if L.rows(f) > 1
        expect_error([reader{1} ':tooShort'], @() run(atRest(1:rows(end) - 1, :)));
      end
    end
  end
end

function s = scaleOf(name)
  % Values off rest of a size that shows in 3 ms: a velocity of some m/s,
  % a diffusion coefficient of water's order or more.
  s = 1;
  if strcmp(name, 'D')
    s = 1e-6;
  end
end

function run = caller(name, p)
  % The function's results (M, as rows of three, and its signals) for spins.
  switch name
    case 'RecordEnsembleUniform'
      run = @(spins) results(@RecordEnsembleUniform, 2, spins, p, 0.5, 0.05, 1);
    case 'RecordEnsemble'
      run = @(spins) results(@RecordEnsemble, 2, spins, p);
    case 'RecordPrecession'
      run = @(spins) results(@RecordPrecession, 3, spins, p);
    otherwise
      run = @(spins) results(str2func(name), 1, spins, p);
  end
end

function out = results(f, count, spins, varargin)
  out = cell(1, count);
  [out{:}] = f(spins, varargin{:});
  if isstruct(out{1})
    out{1} = reshape([out{1}.M], 3, []);
  else
    out{1} = out{1}(4:6, :);
  end
end
