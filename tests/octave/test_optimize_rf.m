% OptimizeRf through the real host.

% A zero waveform on resonance stays at (1, 0): against the target (1, 0)
% the cost is 1; 2.9 iterations run two, and a report flag of 0.5 is off.
z = zeros(1, 8);
text = evalc('rf = OptimizeRf(z, 1e-3, 0, 1, {[1 0]}, 2.9, 1e5, 1, 100, 0);');
assert(strcmp(text, sprintf('Iteration 1, cost 1.00000 \nIteration 2, cost 1.00000 \n')));
assert(isequal(rf, z));
text = evalc('rf = OptimizeRf(z, 1e-3, 0, 1, {[1 0]}, 3, 1e5, 0.5, 100, 0);');
assert(isempty(text));
text = evalc('rf = OptimizeRf(z, 1e-3, 0, 1, {[0 1]}, -3, 1e5, -1, 100, 0);');
assert(strcmp(text, sprintf('Iteration 1, cost 0.00000 \n')));

% The amplitude limit keeps the phase; a sample at the limit stays. The
% argument, and a variable sharing its data, are not written.
rf0 = [90 + 120i, 60 + 80i, 0];
alias = rf0;
text = evalc('rf = OptimizeRf(rf0, 1e-3, 0, 1, {[1 0]}, 1, 0, 1, 100, 0);');
assert(strcmp(text, sprintf('Iteration 1, cost 0.93301 \n')));
assert(isequal(rf, [60 + 80i, 60 + 80i, 0]));
assert(isequal(rf0, [90 + 120i, 60 + 80i, 0]));
assert(isequal(alias, rf0));

% A hard 90 degree pulse already on its target stays as it is; a column
% argument counts one column. (Octave shows a complex result whose imaginary
% parts are all zero as real.)
hard = 250 * ones(1, 10);
rf = OptimizeRf(hard, 1e-3, 0, 1, {[1 1i] / sqrt(2)}, 3, 1e5, 0, 250, 0);
assert(size(rf), [1 10]);
assert(real(rf), hard, 1e-12);
assert(imag(rf), zeros(1, 10), 1e-12);
% A column is one sample (with a warning, which test_record_traps checks).
evalc('column = OptimizeRf([250; 7; 9], 1e-3, 0, 1, {[1 0]}, 1, 0, 0, 1e3, 0);');
assert(size(column), [1 1]);
assert(size(OptimizeRf(zeros(1, 0), 1e-3, 0, 1, {[1 0]}, 1, 0, 0, 1e3, 0)), [1 0]);

% A design over a band of offsets and B1 scales: the cost rises.
N = 100; tp = 1e-3; f = -200:100:200; sc = [0.9 1 1.1];
targets = repmat({[1 1i] / sqrt(2)}, numel(sc), numel(f));
text = evalc('rf = OptimizeRf(250 * ones(1, N), tp, f, sc, targets, 20, 100 * N / tp, 1, 1e3, 0);');
cost = sscanf(text, 'Iteration %*d, cost %f \n');
assert(numel(cost), 20);
assert(all(diff(cost(2:end)) > 0));
assert(cost(end) > cost(1) + 0.02);

% Bad input raises errors with identifiers, and the session goes on.
good = {z, 1e-3, 0, 1, {[1 0]}, 1, 0, 0, 100, 0};
bad = @(k, v) [good(1:k-1), {v}, good(k+1:end)];
expect_error('OptimizeRf:nargin', @OptimizeRf, good{1:9});
expect_error('OptimizeRf:notDouble', @OptimizeRf, bad(1, int32(z)){:});
expect_error('OptimizeRf:notDouble', @OptimizeRf, bad(2, '1e-3'){:});
expect_error('OptimizeRf:tooShort', @OptimizeRf, bad(3, []){:});
expect_error('OptimizeRf:notCell', @OptimizeRf, bad(5, [1 0]){:});
expect_error('OptimizeRf:badShape', @OptimizeRf, bad(5, {[1 0], [1 0]}){:});
expect_error('OptimizeRf:tooShort', @OptimizeRf, bad(5, {1}){:});
expect_error('OptimizeRf:notDouble', @OptimizeRf, bad(5, {single([1 0])}){:});
expect_error('OptimizeRf:notFinite', @OptimizeRf, bad(6, Inf){:});
expect_error('OptimizeRf:outOfRange', @OptimizeRf, bad(9, -1){:});
try
  OptimizeRf(bad(3, zeros(1, 0)){:});
  error('test:noError', 'empty offsets accepted');
catch err
  assert(strcmp(err.message, 'OptimizeRf: argument 3 (offsets) has 0 values, 1 is needed'));
end
try
  [a, b] = OptimizeRf(good{:});
  error('test:noError', 'two results accepted');
catch err
  assert(strcmp(err.identifier, 'OptimizeRf:nargout'));
end
assert(isequal(OptimizeRf(good{:}), z));
