% 'Progress' lines reach the terminal while the call still runs: a second
% Octave runs a call of several seconds and this one reads its output as it
% comes, through a pipe.

child = ['n = 6e5; N = 1000; k = 0:N-1;' ...
         'T = [rand(3, n); zeros(2, n); ones(1, n); 10 * randn(1, n); ones(1, n);' ...
         '     0.1 * ones(1, n); ones(1, n); ones(1, n); zeros(1, n); ones(1, n)];' ...
         'pulse = struct(''tp'', 1e-3, ''RFamp'', 200 * sin(k / 100), ''RFphase'', 0 * k,' ...
         '               ''Gx'', 1 + 0 * k, ''Gy'', 1 + 0 * k, ''Gz'', 1 + 0 * k);' ...
         'SimEnsemble(T(:, 1:1000), pulse, ''Progress'', true);' ...  % too short to show a line
         'disp(''start''); fflush(stdout);' ...
         'tic; SimEnsemble(T, pulse, ''Progress'', true); fprintf(''done %.2f\n'', toc);'];
[lines, times] = run_child(child);
started = find(strcmp(lines, 'start'), 1);
finished = find(strncmp(lines, 'done ', 5), 1);
assert(~isempty(started) && ~isempty(finished), 'the child did not run: %s', strjoin(lines, ' | '));
took = sscanf(lines{finished}(6:end), '%f');
progress = regexp(lines(started+1:finished-1), ...
                  '^SimEnsemble: +(\d+)% done, ([\d.]+) s spent, about ([\d.]+) s left$', 'tokens', 'once');
assert(all(~cellfun(@isempty, progress)), 'an unexpected line: %s', strjoin(lines, ' | '));
if took < 3
  % A machine this fast shows at most a line or two; nothing to time.
  fprintf('the call took %.2f s only; progress timing not checked\n', took);
  return;
end
assert(~isempty(progress), 'a call of %.1f s printed no progress line', took);
values = reshape(str2double([progress{:}]), 3, []).';
spent = values(:, 2);
assert(spent(1) >= 2 - 0.05, 'the first line came after %.2f s, before 2 s', spent(1));
assert(all(diff(spent) >= 1 - 0.05), 'lines came closer than a second apart');
assert(all(diff(values(:, 1)) >= 0) && values(end, 1) <= 100, 'the fraction done went back');
% The first line arrived here while the call was still running.
arrived = times(started + 1);
assert(times(finished) - arrived > 0.5, ...
       'the progress lines arrived only with the end of the call (%.2f s, %.2f s)', arrived, times(finished));
