% ReadPulseq through the host on the EPI-like file of 150 kB that
% "pulseq_bench --write=<file>" writes (several thousand blocks): the parse
% and check alone (one block played), the whole sequence on 1 us steps, on
% 10 us steps and at its events; best of five. Its samples, 2.5 us apart,
% lie off the equal steps' starts: the warning that says so is off here.

file = getenv('PULSEQ_BENCH_FILE');
info = dir(file);
cases = {
  'parse (block 1)', {'Blocks', 1}
  'all, 1 us steps', {}
  'all, 10 us steps', {'Step', 10e-6}
  'all, at the events', {'Step', 'events'}
};
warning('off', 'ReadPulseq:offGridSamples');
printf('ReadPulseq on %s (%.0f kB), through the host\n', file, info.bytes / 1e3);
for c = 1:rows(cases)
  best = Inf;
  for run = 1:5
    t0 = tic;
    [pulse, adc] = ReadPulseq(file, cases{c, 2}{:});
    best = min(best, toc(t0));
  end
  printf('%-18s %8.1f ms  %9d steps  %7d ADC samples\n', cases{c, 1}, best * 1e3, ...
         numel(pulse.RFamp), numel(adc.t));
end

% A file of under 200 bytes asking for 6.7e8 steps (54 GB at its peak):
% refused before anything of that size is made; the time to the refusal and
% the growth of the session's peak resident memory, best of five.
small = [tempname() '.seq'];
fid = fopen(small, 'w');
fprintf(fid, '%s\n', '[VERSION]', 'major 1', 'minor 4', 'revision 1', '', '[DEFINITIONS]', ...
        'AdcRasterTime 1e-07', 'BlockDurationRaster 1e-05', 'GradientRasterTime 1e-05', ...
        'RadiofrequencyRasterTime 1e-06', '', '[BLOCKS]', '1 67108864 0 0 0 0 0 0');
fclose(fid);
peak = @() sscanf(regexp(fileread('/proc/self/status'), 'VmHWM:\s*(\d+)', 'tokens', 'once'){1}, '%d');
before = peak();
best = Inf;
for run = 1:5
  t0 = tic;
  try
    ReadPulseq(small);
  catch err
  end
  best = min(best, toc(t0));
end
printf('%-18s %8.3f ms  (%s), peak memory +%d kB\n', 'refused, 6.7e8 steps', best * 1e3, ...
       err.identifier, peak() - before);
delete(small);
