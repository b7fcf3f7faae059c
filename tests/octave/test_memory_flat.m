% Every function, called many times with a valid call and with a call that it
% refuses, leaves the resident memory of the session where it was: a bound
% with margin on the growth over many calls, not a timing. A leak of 80 bytes
% a call (as the targets reader had) grows it by 800 kB over 10000 calls.

status = '/proc/self/status';
if ~exist(status, 'file')
  fprintf('no %s here: the memory test needs Linux\n', status);
  return;
end

% An old-style class object, which Octave cannot copy (refused before any copy).
folder = tempname();
mkdir(fullfile(folder, '@legacy'));
fid = fopen(fullfile(folder, '@legacy', 'legacy.m'), 'w');
fprintf(fid, 'function o = legacy()\n  o = class(struct(''a'', 1), ''legacy'');\nend\n');
fclose(fid);
addpath(folder);

pulse = make_pulse(1e-3, 250 * ones(1, 4));
spins = [make_spin(), make_spin('M', [1 0 0])];
odd = make_spin();
odd.RS = legacy();
bad = make_spin('M', [1 0]);
targets = {[0; 1], [1; 0]};
% {name, valid call, refused call}
calls = {
  'SimEnsemble', @() SimEnsemble(spins, pulse), @() SimEnsemble(bad, pulse)
  'SimEnsemble class object', @() SimEnsemble(spins, pulse), @() SimEnsemble(odd, pulse)
  'SimEnsembleComplex', @() SimEnsembleComplex(spins, pulse), @() SimEnsembleComplex(odd, pulse)
  'SimEnsembleMultiTx', @() SimEnsembleMultiTx(spins, pulse), @() SimEnsembleMultiTx(spins, 1)
  'SimEnsembleIdeal', @() SimEnsembleIdeal(spins, pulse), @() SimEnsembleIdeal(make_spin('T2', -1), pulse)
  'RecordEnsemble', @() RecordEnsemble(spins, pulse), @() RecordEnsemble(odd, pulse)
  'RecordEnsembleUniform', @() RecordEnsembleUniform(spins, pulse, 1, 1, 1), @() RecordEnsembleUniform(spins, pulse, NaN, 1, 1)
  'RecordPrecession', @() RecordPrecession(spins, pulse), @() RecordPrecession(odd, pulse)
  'TraceSpin', @() TraceSpin(0, [0 0 0], [0 0 1], pulse), @() TraceSpin(0, [0 0], [0 0 1], pulse)
  'TraceSpinReverse', @() TraceSpinReverse(0, [0 0 0], [0 0 1], pulse), @() TraceSpinReverse(0, [0 0 0], [0 0 1], 1)
  'TraceSpinDecay', @() TraceSpinDecay(0, [0 0 0], [0 0 1], pulse, 1, 1, 1), @() TraceSpinDecay(0, [0 0 0], [0 0 1], pulse, 1, -1, 1)
  'TraceSpinField', @() TraceSpinField([1 2], [0 0], [0 0], [0 0 1], 1e-3), @() TraceSpinField([1 2], [0 0], 0, [0 0 1], 1e-3)
  'OptimizeRf', @() OptimizeRf([1 2 3 4], 1e-3, [0 10], 1, targets, 1, 1e-3, 0, 1e3, 0), @() OptimizeRf([1 2 3 4], 1e-3, 0, 1, targets, 1, 1e-3, 0, 1e3, 0)
  'EchoShape', @() echo_quietly(spins), @() EchoShape()
};

repeats = 10000;
bound = 400;  % kB: a fifth of what a leak of 100 bytes a call would add
for c = 1:size(calls, 1)
  valid = calls{c, 2};
  refused = calls{c, 3};
  for k = 1:500  % the first calls of a session grow its heap once
    valid();
    try
      refused();
    catch
    end
  end
  before = resident_kb(status);
  for k = 1:repeats
    valid();
    try
      refused();
      error('test:noError', '%s: the refused call succeeded', calls{c, 1});
    catch err
      if strcmp(err.identifier, 'test:noError')
        rethrow(err);
      end
    end
  end
  grown = resident_kb(status) - before;
  fprintf('%-26s %6d kB over %d calls of each\n', calls{c, 1}, grown, repeats);
  assert(grown < bound, '%s: resident memory grew by %d kB', calls{c, 1}, grown);
end
rmpath(folder);
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
