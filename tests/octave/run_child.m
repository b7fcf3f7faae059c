function [lines, times] = run_child(code, onLine)
  % Runs `code` in a second octave-cli that has the extensions on its path,
  % and returns each line it prints (stdout and stderr) with the time it
  % arrived here, in seconds from the start. onLine(line, t), if given, is
  % called as each line arrives.
  mexdir = fileparts(which('SimEnsemble'));
  octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
  cmd = sprintf('"%s" --no-gui --norc --no-window-system --no-history -q --eval "addpath(''%s''); %s" 2>&1', ...
                octave, mexdir, strrep(code, '"', '\"'));
  fid = popen(cmd, 'r');
  start = tic();
  lines = {};
  times = [];
  % One character at a time: fgetl looks past the end of a line (for a
  % carriage return), so it would give each line only once the next began.
  line = '';
  while true
    c = fread(fid, 1, 'char=>char');
    if isempty(c)
      break;
    end
    if c ~= sprintf('\n')
      line(end+1) = c;
      continue;
    end
    lines{end+1} = line;
    times(end+1) = toc(start);
    if nargin > 1
      onLine(line, times(end));
    end
    line = '';
  end
  pclose(fid);
end
