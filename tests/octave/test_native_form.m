% The Octave-native form (build/oct) against the MEX form (build/mex): the
% same gateway code over another host backend, so the same results to the
% last bit on calls of every function (lane kernels and scalar paths, struct
% arrays and spin tables, threads), the same errors and the same warnings;
% and Octave loads the form whose folder is on the path.

mexdir = getenv('TOOLBOX_MEX_DIR');
octdir = getenv('TOOLBOX_OCT_DIR');
[calls, sequence] = parity_calls();
column = make_pulse(1e-3, 250);
column.RFamp = [250; 0];
warned = @() warning_of(@() SimEnsemble(make_spin(), column));

built = dir(fullfile(octdir, '*.oct'));
names = cellfun(@(f) f(1:end-4), {built.name}, 'UniformOutput', false);
assert(numel(names) == numel(dir(fullfile(mexdir, '*.mex'))), 'not every extension has both forms');

addpath(mexdir);
expected = cellfun(@(c) c(), calls, 'UniformOutput', false);
expectedWarning = warned();
unwind_protect
  rmpath(mexdir);
  clear(names{:});
  addpath(octdir);
  for k = 1:numel(names)
    assert(strcmp(which(names{k}), fullfile(octdir, [names{k} '.oct'])), '%s comes from %s', ...
           names{k}, which(names{k}));
  end
  for k = 1:numel(calls)
    assert(isequal(calls{k}(), expected{k}), 'call %d differs from the MEX form: %s', k, ...
           func2str(calls{k}));
  end
  assert(isequal(warned(), expectedWarning), 'the warnings differ');
  assert(~isempty(strfind(get_help_text('SimEnsemble'), 'spinsOut = SimEnsemble(spins, pulse)')), ...
         'help SimEnsemble');
unwind_protect_cleanup
  rmpath(octdir);
  clear(names{:});
  delete(sequence);
end_unwind_protect
