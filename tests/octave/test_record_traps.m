% The traps that the record layouts set, which now say so: expected names in
% another order (fieldOrder), a waveform given as a column (columnWaveform,
% a warning), a field the host cannot copy (notCopyable); and the messages
% that name what is wrong. Through the real host.

warning('off', 'backtrace');
pulse = make_pulse(1e-3, 250 * ones(1, 8));
order = {'r', 'M', 'cs', 'T1', 'T2', 'M0', 'B1', 'B0', 'RS'};

% Expected names in another order, read by position: fieldOrder, naming both
% fields and the order wanted, and pointing to orderfields.
spin = make_spin('T1', 1, 'T2', 0.1);
swapped = orderfields(spin, {'r', 'M', 'cs', 'T2', 'T1', 'M0', 'B1', 'B0', 'RS'});
for f = {@SimEnsemble, @SimEnsembleMultiTx, @RecordPrecession}
  err = caught_error([func2str(f{1}) ':fieldOrder'], f{1}, swapped, pulse);
  assert(~isempty(strfind(err.message, 'field ''T2'' at position 4, where ''T1'' is read')), err.message);
  assert(~isempty(strfind(err.message, 'r, M, cs, T1, T2, M0')), err.message);
  assert(~isempty(strfind(err.message, 'orderfields')), err.message);
end
mr = struct('M', [0 0 1], 'r', [0 0 0], 'cs', 0, 'T1', 1, 'T2', 1, 'M0', 1, 'B1', 1, 'B0', 0);
err = caught_error('SimEnsemble:fieldOrder', @SimEnsemble, mr, pulse);
assert(~isempty(strfind(err.message, 'field ''M'' at position 1, where ''r'' is read')), err.message);
p = pulse;
reordered = struct('RFamp', p.RFamp, 'tp', p.tp, 'RFphase', p.RFphase, 'Gx', p.Gx, 'Gy', p.Gy, 'Gz', p.Gz);
expect_error('TraceSpin:fieldOrder', @TraceSpin, 0, [0 0 0], [0 0 1], reordered);
expect_error('SimEnsemble:fieldOrder', @SimEnsemble, make_spin(), reordered);
% Names none of the expected ones are read by position, as they stand; the
% readers by name do not mind the order at all.
renamed = cell2struct(struct2cell(spin), {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}, 1);
assert(isequal(SimEnsemble(renamed, pulse).b, SimEnsemble(spin, pulse).M));
assert(isequal(SimEnsembleComplex(swapped, pulse).M, SimEnsembleComplex(spin, pulse).M));
% Back in order, the same spin runs.
SimEnsemble(orderfields(swapped, order), pulse);

% A waveform given as a column is one step, as its column count says, and a
% warning says so, which a user can turn off by its identifier.
column = make_pulse(1e-3, 250 * ones(1000, 1));
lastwarn('');
evalc('out = SimEnsemble(make_spin(), column);');   % the warning, not shown
[msg, id] = lastwarn();
assert(id, 'SimEnsemble:columnWaveform');
assert(msg, ['SimEnsemble: RFamp is a 1000' char([195 151]) '1 column, so the pulse is one step; ' ...
             'give it as a row, RFamp(:).'', for 1000 steps']);
assert(isequal(out.M, SimEnsemble(make_spin(), make_pulse(1e-3, 250)).M));
warning('off', 'SimEnsemble:columnWaveform');
lastwarn('');
SimEnsemble(make_spin(), column);
assert(isempty(lastwarn()));
warning('on', 'SimEnsemble:columnWaveform');
for f = {@SimEnsembleComplex, @RecordEnsemble, @RecordPrecession}
  lastwarn('');
  evalc('f{1}(make_spin(), column);');
  [~, id] = lastwarn();
  assert(id, [func2str(f{1}) ':columnWaveform']);
end
lastwarn('');
evalc('TraceSpin(0, [0 0 0], [0 0 1], column);');
[~, id] = lastwarn();
assert(id, 'TraceSpin:columnWaveform');
lastwarn('');
evalc('OptimizeRf(ones(5, 1), 1e-3, 0, 1, {[0; 1]}, 1, 0, 0, 1e3, 0);');
[msg, id] = lastwarn();
assert(id, 'OptimizeRf:columnWaveform');
assert(~isempty(strfind(msg, 'waveform(:).'', for 5 steps')), msg);
% Rows, and a single sample, warn of nothing.
lastwarn('');
SimEnsemble(make_spin(), pulse);
SimEnsemble(make_spin(), make_pulse(1e-3, 250));
OptimizeRf(ones(1, 5), 1e-3, 0, 1, {[0; 1]}, 1, 0, 0, 1e3, 0);
assert(isempty(lastwarn()));

% An old-style class object (an @folder class made with class()) in a field
% that no function reads: Octave cannot copy it into the result, so the call
% is refused before any work, and nothing is left allocated.
folder = tempname();
mkdir(fullfile(folder, '@legacy'));
fid = fopen(fullfile(folder, '@legacy', 'legacy.m'), 'w');
fprintf(fid, 'function o = legacy()\n  o = class(struct(''a'', 1), ''legacy'');\nend\n');
fclose(fid);
addpath(folder);
odd = make_spin();
odd.RS = legacy();
for f = {@SimEnsemble, @SimEnsembleComplex, @SimEnsembleMultiTx, @SimEnsembleIdeal, ...
         @RecordEnsemble, @RecordPrecession}
  err = caught_error([func2str(f{1}) ':notCopyable'], f{1}, [make_spin(), odd], pulse);
  assert(~isempty(strfind(err.message, 'spin 2: field ''RS'' holds an object of class legacy')), err.message);
end
expect_error('RecordEnsembleUniform:notCopyable', @RecordEnsembleUniform, odd, pulse, 1, 1, 1);
% Other values in unread fields are copied as they are.
for v = {@sin, {legacy()}, struct('q', legacy()), int8(3), 'text', sparse(2)}
  fine = make_spin();
  fine.RS = v{1};
  out = SimEnsemble(fine, pulse);
  assert(isequal(class(out.RS), class(v{1})));
end
rmpath(folder);
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');

% Messages: a long field name is cut at a character, keeping what follows it;
% a size is printed in full; one field is "1 field"; a count too large says
% so; a sparse array is called sparse.
name = repmat(char([195 169]), 1, 400);  % 400 characters of two bytes each
values = struct2cell(spin);
long = cell2struct([{int32([0 0 0])}; values(2:end)], [{name}, order(2:end)], 1);
err = caught_error('SimEnsemble:notDouble', @SimEnsemble, long, pulse);
cut = regexp(err.message, 'field ''([^'']*)\.\.\.'' \(position 1, read as ''r''\) is int32', 'tokens', 'once');
assert(~isempty(cut), err.message);
assert(mod(numel(cut{1}), 2) == 0 && all(cut{1}(1:2:end) == char(195)), 'a character was cut');
err = caught_error('OptimizeRf:badShape', @OptimizeRf, [1 2], 1e-3, 0, 1, cell([ones(1, 60) 2]), 1, 0, 0, 1e3, 0);
assert(~isempty(strfind(err.message, ['is ' repmat('1 x ', 1, 60) '2, 1 x 1 is needed'])), err.message);
err = caught_error('SimEnsemble:tooFewFields', @SimEnsemble, struct('r', [0 0 0]), pulse);
assert(~isempty(strfind(err.message, 'has 1 field, 8 are needed')), err.message);
err = caught_error('OptimizeRf:notFinite', @OptimizeRf, [1 2], 1e-3, 0, 1, {[0; 1]}, 1e16, 0, 0, 1e3, 0);
assert(~isempty(strfind(err.message, 'too large')), err.message);
err = caught_error('SimEnsemble:notStruct', @SimEnsemble, make_spin(), sparse(1));
assert(~isempty(strfind(err.message, 'is sparse double, a struct is needed')), err.message);
err = caught_error('SimEnsemble:notDouble', @SimEnsemble, make_spin('M', sparse([0 0 1])), pulse);
assert(~isempty(strfind(err.message, 'is sparse double')), err.message);
