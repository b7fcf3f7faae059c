% Every error of a function written in the host's language (the .m files
% beside the extensions) carries the function's own identifier,
% Function:reason, and a message that begins with its name and names none
% of its helpers (its local functions, the private ones beside it): too
% many arguments or results, a text of more than two dimensions where a
% name or number goes, and a result larger than memory (outOfMemory).

mexdir = getenv('TOOLBOX_MEX_DIR');
helpers = {};
for file = dir(fullfile(mexdir, 'private', '*.m'))'
  [~, helpers{end+1}] = fileparts(file.name);
end
functions = {};
for file = dir(fullfile(mexdir, '*.m'))'
  [~, name] = fileparts(file.name);
  if ~strcmp(name, 'Contents') && ~exist(fullfile(mexdir, [name '.mex']), 'file')
    functions{end+1} = name;
    text = fileread(fullfile(mexdir, file.name));
    for local = regexp(text, '\n\s*function\s+(?:[^=\n]*=\s*)?(\w+)', 'tokens')
      helpers{end+1} = local{1}{1};
    end
  end
end
assert(numel(functions) >= 6, 'only %d functions beside the extensions in %s', numel(functions), mexdir);

% The calls every function refuses, whatever its arguments are.
many = num2cell(ones(1, 40));
cube = reshape('abcd', 1, 2, 2);
problems = {};
for k = 1:numel(functions)
  name = functions{k};
  f = str2func(name);
  calls = {
    'forty arguments', @() f(many{:})
    'six results', @() call_with_results(6, f)
    'an N-D char', @() f(cube)
    'an N-D char second', @() f(cube, cube)
  };
  for c = 1:rows(calls)
    err = [];
    try
      calls{c, 2}();
    catch err
    end
    if isempty(err)
      continue;  % taken: not every call is an error for every function
    end
    where = sprintf('%s with %s', name, calls{c, 1});
    if ~strncmp(err.identifier, [name ':'], numel(name) + 1)
      problems{end+1} = sprintf('%s: identifier "%s" (%s)', where, err.identifier, err.message);
    elseif ~strncmp(err.message, [name ': '], numel(name) + 2)
      problems{end+1} = sprintf('%s: message "%s"', where, err.message);
    end
    for h = helpers
      if ~isempty(strfind(err.message, [h{1} ':']))
        problems{end+1} = sprintf('%s: message names %s: "%s"', where, h{1}, err.message);
      end
    end
  end
end
if ~isempty(problems)
  error('test:functionErrors', '%d errors not the function''s own:\n  %s', numel(problems), ...
        strjoin(problems, sprintf('\n  ')));
end

% Too many arguments and results are errors of their own for each of these.
for name = {'HardPulse', 'SincPulse', 'GaussPulse', 'DelayPulse', 'SpinTable', 'SlrPulse', ...
        'AdiabaticPulse', 'MultibandPulse', 'CoilSensitivities'}
  f = str2func(name{1});
  err = caught_error([name{1} ':nargout'], @() call_with_results(6, f));
end
expect_error('HardPulse:nargin', @HardPulse, 90, 1e-3, 10, 0, 1);
expect_error('SincPulse:nargin', @SincPulse, 90, 1e-3, 10, 4, 0.005, 1);
expect_error('GaussPulse:nargin', @GaussPulse, 90, 1e-3, 10, 4, 0.005, 1);
expect_error('DelayPulse:nargin', @DelayPulse, 1e-3, 10, 1);
expect_error('SpinTable:nargin', @SpinTable, SpinTable(), 'r', 'M');

% A step count no memory holds: a range longer than Octave can index, and
% rows of 8e15 bytes.
huge = {
  'HardPulse', @() HardPulse(90, 1e-3, 1e300)
  'HardPulse', @() HardPulse(90, 1e-3, 1e15)
  'SincPulse', @() SincPulse(90, 1e-3, 1e300, 4)
  'SincPulse', @() SincPulse(90, 1e-3, 1e15, 4)
  'GaussPulse', @() GaussPulse(90, 1e-3, 1e300)
  'GaussPulse', @() GaussPulse(90, 1e-3, 2^53, 4, 0.005)
  'DelayPulse', @() DelayPulse(1, 1e300)
  'DelayPulse', @() DelayPulse(1, 1e15)
  'SpinTable', @() SpinTable('T1', 1:1e15)
  'SlrPulse', @() SlrPulse(90, 1e-3, 1e300, 4)
  'SlrPulse', @() SlrPulse(90, 1e-3, 1e15, 4)
  'AdiabaticPulse', @() AdiabaticPulse(1e-3, 1e300, 1e3, 500)
  'AdiabaticPulse', @() AdiabaticPulse(1e-3, 1e15, 1e3, 500)
  'CoilSensitivities', @() CoilSensitivities(zeros(1, 3), 1e15)
};
for c = 1:rows(huge)
  err = caught_error([huge{c, 1} ':outOfMemory'], huge{c, 2});
  assert(strncmp(err.message, [huge{c, 1} ': '], numel(huge{c, 1}) + 2), err.message);
end
% The session goes on.
assert(numel(HardPulse(90, 1e-3, 10).RFamp) == 10);
