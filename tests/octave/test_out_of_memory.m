% Results the host cannot allocate: run with the address space limited (about
% 3 GB, "ulimit -v"), so that the arguments fit and the results do not. The
% call fails as Function:outOfMemory, names the function once, and the
% session goes on.

z = zeros(1, 1e8);  % 800 MB, shared by every waveform below
cases = {
  'TraceSpinField', @() TraceSpinField(z, z, z, [0 0 1], 1)
  'RecordPrecession', @() RecordPrecession(make_spin('M', [1 0 0]), ...
      struct('tp', 1, 'RFamp', z, 'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', z))
};
for c = 1:size(cases, 1)
  name = cases{c, 1};
  f = cases{c, 2};
  err = caught_error([name ':outOfMemory'], f);
  assert(numel(strfind(err.message, name)) == 1, err.message);
end
clear z;
[mx, my, mz] = TraceSpinField(250 * ones(1, 10), zeros(1, 10), zeros(1, 10), [0 0 1], 1e-3);
assert([mx(end) my(end) mz(end)], [0 1 0], 1e-12);
