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
