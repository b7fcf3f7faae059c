% Results the host cannot allocate: run with the address space limited (about
% 3 GB, "ulimit -v"), so that the arguments fit and the results do not. The
% call fails as Function:outOfMemory, names the function once, and the
% session goes on. Sequence files of a few hundred bytes that ask for more
% than the limit leaves are refused before anything is allocated, as
% ReadPulseq:tooLarge naming what they ask for.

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

folder = tempname();
mkdir(folder);
raster = {'AdcRasterTime 1e-07', 'BlockDurationRaster 1e-05', 'GradientRasterTime 1e-05'};
files = {
  % RF raster of 1 ps over 2 ms: 2e9 steps
  {'RadiofrequencyRasterTime 1e-12', '', '[BLOCKS]', '1 200 0 0 0 0 0 0'}, '2000000000 steps'
  % a block of 67108864 raster units: 6.7e8 steps of 1 us
  {'RadiofrequencyRasterTime 1e-06', '', '[BLOCKS]', '1 67108864 0 0 0 0 0 0'}, '671088640 steps'
  % an ADC of 268435455 samples over 26.8 s
  {'RadiofrequencyRasterTime 1e-06', '', '[BLOCKS]', '1 2684355 0 0 0 0 1 0', '', ...
   '[ADC]', '1 268435455 100 0 0 0'}, '268435455 ADC samples'
};
status = '/proc/self/status';
for k = 1:rows(files)
  file = fullfile(folder, sprintf('small%d.seq', k));
  fid = fopen(file, 'w');
  fprintf(fid, '%s\n', '[VERSION]', 'major 1', 'minor 4', 'revision 1', '', ...
          '[DEFINITIONS]', raster{:}, files{k, 1}{:});
  fclose(fid);
  assert(dir(file).bytes < 250);
  before = resident_kb(status, 'VmHWM:');
  err = caught_error('ReadPulseq:tooLarge', @ReadPulseq, file);
  assert(~isempty(strfind(err.message, files{k, 2})), err.message);
  assert(~isempty(strfind(err.message, 'GB of memory, more than the')), err.message);
  % Nothing of that size was made: the peak resident memory stays.
  assert(resident_kb(status, 'VmHWM:') - before < 50e3);
end
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
