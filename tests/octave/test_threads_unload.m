% The worker threads that threaded calls keep between calls end with the
% extension that started them: clearing the extensions between threaded calls
% (clear functions and clear all unload the libraries, whose workers are then
% joined) and leaving Octave right after a threaded call neither hang nor
% crash, and the calls after a clear give the same bits as before it.

% Threads of this process, where the system lists them.
threadCount = @() numel(dir('/proc/self/task')) - 2;
listed = exist('/proc/self/task', 'dir') == 7;
before = threadCount();
first = threaded_results();
for how = {'clear mex', 'clear functions', 'clear SimEnsemble', 'clear -f'}
  eval(how{1});
  assert(isequal(threaded_results(), first), 'after %s: not the same results', how{1});
end
clear functions
assert(~listed || threadCount() == before, 'workers left after the extensions were unloaded');
% clear all takes the variables too: twice in a row, and the bits after it
% against those after a clear that keeps them.
clear all
threaded_results();
clear all
again = threaded_results();
clear mex
assert(isequal(threaded_results(), again), 'after clear all: not the same results');

% A second Octave that leaves right after a threaded call (its workers idle,
% not yet joined), one that clears them first, and one that ends at the end
% of its code; `timeout` ends a hung one with 124, and a crash shows as a
% signal's status.
mexdir = fileparts(which('SimEnsemble'));
testdir = fileparts(which('threaded_results'));
octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
for ending = {'exit(0)', 'clear mex; exit(0)', 'clear all; exit(0)', ''}
  code = sprintf('addpath(''%s''); addpath(''%s''); r = threaded_results(); disp(numel(r)); %s', ...
                 mexdir, testdir, ending{1});
  [status, out] = system(sprintf(['timeout 120 "%s" --no-gui --norc --no-window-system --no-history ' ...
                                  '-q --eval "%s" 2>&1'], octave, code));
  assert(status == 0, 'Octave ending by "%s" after threaded calls: status %d, output %s', ...
         ending{1}, status, out);
  assert(strcmp(strtrim(out), '4'), 'Octave ending by "%s": printed %s', ending{1}, out);
end
