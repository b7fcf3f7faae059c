% What a function raises is named where its user looks: each call below
% raises an error whose reason the function's help names (as
% Function:reason) and the list of errors in its section of the user guide
% names (as `reason`). A spin table of more than two dimensions, for each
% function that takes spin tables; a step no double can take (x*Gx beyond
% the largest double, or a step angle beyond it) for the spin functions and
% the tracers; a bad file name and a file asking for more than the memory
% given, for ReadPulseq.

mexdir = getenv('TOOLBOX_MEX_DIR');
docs = getenv('TOOLBOX_SOURCE_DIR');
pages = dir(fullfile(docs, 'docs', 'guide', '*.md'));
assert(~isempty(pages), 'no pages in docs/guide');
guide = '';
for k = 1:numel(pages)
  guide = [guide fileread(fullfile(docs, 'docs', 'guide', pages(k).name)) sprintf('\n')];
end

pulse = make_pulse(1e-3, 250);
cube = zeros(13, 2, 2);
far = make_spin('r', [1e10 0 0]);
steep = make_pulse(1e-3, [250 250], [0 0], [0 1e300]);  % x*Gx = 1e310 in step 2
folder = tempname();
mkdir(folder);
hard = write_sequence_file(folder, 'hard.seq', {'[BLOCKS]', '1 10 1 0 0 0 0 0', '', ...
  '[RF]', '1 2500 1 0 0 0 0 0', '', '[SHAPES]', 'shape_id 1', 'num_samples 100', '1', '0', '0', '97', ''});
calls = {
  'SimEnsemble', @() SimEnsemble(cube, pulse)
  'SimEnsembleComplex', @() SimEnsembleComplex(cube, pulse)
  'SimEnsembleMultiTx', @() SimEnsembleMultiTx(cube, pulse)
  'SimEnsembleIdeal', @() SimEnsembleIdeal(cube, pulse)
  'RecordEnsemble', @() RecordEnsemble(cube, pulse)
  'RecordEnsembleUniform', @() RecordEnsembleUniform(cube, pulse, 1, 1, 1)
  'RecordPrecession', @() RecordPrecession(cube, pulse)
  'SimEnsemble', @() SimEnsemble(far, steep)
  'SimEnsembleComplex', @() SimEnsembleComplex(far, steep)
  'SimEnsembleMultiTx', @() SimEnsembleMultiTx(far, steep)
  'SimEnsembleIdeal', @() SimEnsembleIdeal(far, steep)
  'RecordEnsemble', @() RecordEnsemble(far, steep)
  'RecordEnsembleUniform', @() RecordEnsembleUniform(far, steep, 1, 1, 1)
  'RecordPrecession', @() RecordPrecession(far, steep)
  'TraceSpin', @() TraceSpin(0, far.r, [0 0 1], steep)
  'TraceSpinDecay', @() TraceSpinDecay(0, far.r, [0 0 1], steep, 1, 1, 1)
  'TraceSpinField', @() TraceSpinField([1 1e300], [0 0], [0 0], [0 0 1], 2e10)
  'ReadPulseq', @() ReadPulseq([hard char(0)])
  'ReadPulseq', @() ReadPulseq(hard, 'MaxMemory', 100)
  'BlochDoc', @() BlochDoc('NoSuchPage')
  'BlochDoc', @() BlochDoc(3)
};
for c = 1:rows(calls)
  name = calls{c, 1};
  err = [];
  try
    calls{c, 2}();
  catch err
  end
  assert(~isempty(err), '%s: call %d raised nothing', name, c);
  assert(strncmp(err.identifier, [name ':'], numel(name) + 1), err.identifier);
  reason = err.identifier(numel(name) + 2:end);

  help = strjoin(help_lines(fullfile(mexdir, [name '.m'])), ' ');
  if isempty(strfind(help, [name ':' reason]))
    error('test:errorList', 'help of %s does not name %s:%s, which call %d raises', ...
          name, name, reason, c);
  end
  section = regexp(guide, ['^## ' name '\s*\n(.*?)(?=^## |\Z)'], 'tokens', 'once', 'lineanchors');
  assert(~isempty(section), 'user guide: no section "## %s"', name);
  list = regexp(section{1}, '^Errors:?\s(.*?)(?:\n\s*\n|\Z)', 'tokens', 'once', 'lineanchors');
  assert(~isempty(list), 'user guide: section %s has no list of errors', name);
  if isempty(strfind(list{1}, ['`' reason '`']))
    error('test:errorList', 'user guide: the errors of %s do not name `%s`, which call %d raises', ...
          name, reason, c);
  end
end
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
