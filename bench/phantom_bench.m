% Phantom at some 1e7 spins: its time (best of three in this run) beside
% the cost of the table alone (allocating 13 x N doubles and writing its
% rows, which any builder of such a table pays), and the peak memory it adds
% beside the table's own 104 bytes a spin.

cases = {'shepp-logan-3d', [256 256 256], 2
         'shepp-logan', 1024, 16
         'relaxometry', [256 256 128], 4};

% (Functions of this script, defined before their first use.)
function t = best_time(f, runs)
  t = Inf;
  for r = 1:runs
    t0 = tic;
    f();
    t = min(t, toc(t0));
  end
end

function kb = peak_kb()
  text = fileread('/proc/self/status');
  at = strfind(text, 'VmHWM:');
  kb = sscanf(text(at + 6:end), '%d', 1);
end

function T = table_alone(N)
  T = zeros(13, N);
  for row = 1:13
    T(row, :) = row;
  end
end

printf('%-16s %-13s %10s %10s %12s %12s\n', 'phantom', 'matrix', 'spins', 'Phantom/s', 'table/s', 'peak/table');
for c = 1:rows(cases)
  before = peak_kb();
  T = Phantom(cases{c, 1}, cases{c, 2}, 'SpinsPerVoxel', cases{c, 3});
  N = size(T, 2);
  grown = (peak_kb() - before) * 1024;
  clear T;
  t = best_time(@() Phantom(cases{c, 1}, cases{c, 2}, 'SpinsPerVoxel', cases{c, 3}), 3);
  alone = best_time(@() table_alone(N), 3);
  ratio = NaN;
  if c == 1
    ratio = grown / (104 * N);   % the first case's peak; later ones reuse freed memory
  end
  printf('%-16s %-13s %10d %10.2f %12.2f %12.2f\n', cases{c, 1}, mat2str(cases{c, 2}), N, t, alone, ratio);
end
