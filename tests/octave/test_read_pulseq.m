% ReadPulseq through the real host: the pulse plays into SimEnsemble and
% RecordEnsemble as the physics says (a 90 degree hard pulse, a trapezoid's
% area, the signal picked at the ADC samples), the help example runs, the
% options act, broken files and bad arguments raise identified errors, the
% extensions give what they mean, and unknown optional extensions give one
% warning.

folder = tempname();
mkdir(folder);
unwind_protect
  hard = {'[BLOCKS]', '1 10 1 0 0 0 0 0', '2 5 0 0 0 1 0 0', '', ...
          '[RF]', '1 2500 1 0 0 0 0 0', '', ...
          '[TRAP]', '1 1000 10 20 10 0', '', ...
          '[SHAPES]', 'shape_id 1', 'num_samples 100', '1', '0', '0', '97', ''};
  hardFile = write_sequence_file(folder, 'hard.seq', hard);
  [pulse, adc, info] = ReadPulseq(hardFile);
  assert(isequal(fieldnames(pulse)', {'tp', 'RFamp', 'RFphase', 'Gx', 'Gy', 'Gz'}));
  N = 150;
  assert(numel(pulse.RFamp) == N && abs(pulse.tp - 150e-6) < 1e-18);
  assert(isequal(pulse.RFamp, [2500 * ones(1, 100), zeros(1, 50)]));
  % The trapezoid's area, amp * (rise/2 + flat + fall/2).
  assert(abs(sum(pulse.Gz) * pulse.tp / N - 1000 * 30e-6) < 1e-15);
  assert(isempty(adc.t) && isempty(adc.step));
  % 360 deg * 2500 Hz * 100 us = 90 deg: z to y (the toolbox turns clockwise
  % about the field); the spin at the centre sees no gradient.
  spin = make_spin();
  out = SimEnsemble(spin, pulse);
  assert(max(abs(out.M - [0 1 0])) < 1e-12);
  assert(strcmp(info.version, '1.4.1'));
  assert(isequal(info.definitions.FOV, [0.256 0.256 0.005]));
  assert(strcmp(info.definitions.Name, 'test'));
  assert(abs(info.definitions.GradientRasterTime - 1e-5) < 1e-20);
  assert(isequal(info.blocks, [1 2]) && max(abs(info.blockStart - [0 100e-6])) < 1e-18);
  assert(strcmp(info.rfUse, 'u') && abs(info.rfCenter - 50e-6) < 1e-18);
  assert(isempty(info.frequency) && isempty(info.ignored));

  % Options: a coarser step, one block, names in any case.
  coarse = ReadPulseq(hardFile, 'step', 2e-6);
  assert(numel(coarse.RFamp) == 75 && abs(sum(coarse.RFamp) * 2e-6 - 0.25) < 1e-12);
  [~, ~, withFrequency] = ReadPulseq(hardFile, 'FREQUENCY', 123.2);
  assert(isequal(withFrequency.frequency, 123.2));
  second = ReadPulseq(hardFile, 'Blocks', 2);
  assert(numel(second.RFamp) == 50 && all(second.RFamp == 0));
  assert(abs(sum(second.Gz) * 1e-6 - 1000 * 30e-6) < 1e-15);

  % An FID: the signal of RecordEnsemble at the ADC samples. The samples lie
  % on step starts (dwell 10 us, dt 1 us), where the recorder takes its
  % values: free precession at cs with T2 decay from sample to sample.
  fid = {'[BLOCKS]', '1 10 1 0 0 0 0 0', '2 34 0 0 0 0 1 0', '', ...
         '[RF]', '1 2500 1 0 0 0 0 0', '', ...
         '[ADC]', '1 32 10000 20 0 0.25', '', ...
         '[SHAPES]', 'shape_id 1', 'num_samples 100', '1', '0', '0', '97', ''};
  [pulse, adc] = ReadPulseq(write_sequence_file(folder, 'fid.seq', fid));
  dt = pulse.tp / numel(pulse.RFamp);
  assert(numel(adc.t) == 32);
  assert(max(abs(adc.t - (120e-6 + ((0:31) + 0.5) * 10e-6))) < 1e-15);
  assert(isequal(adc.step, round(adc.t / dt) + 1));
  assert(all(adc.block == 2) && all(adc.phase == 0.25) && all(adc.freq == 0));
  spin = make_spin('cs', 200, 'T2', 0.01);
  [~, s] = RecordEnsemble(spin, pulse);
  data = s(adc.step) .* exp(1i * adc.phase);
  expected = data(1) * exp((-2i * pi * 200 - 1 / 0.01) * (adc.t - adc.t(1)));
  assert(max(abs(data - expected)) < 1e-12);

  % The RF's phase and the receiver's phase set alike (as RF spoiling does)
  % leave the data unchanged: data = s(adc.step) .* exp(1i * adc.phase).
  spoiled = strrep(strrep(fid, '1 2500 1 0 0 0 0 0', '1 2500 1 0 0 0 0 1.1'), ...
                   '1 32 10000 20 0 0.25', '1 32 10000 20 0 1.1');
  [pulse, adc] = ReadPulseq(write_sequence_file(folder, 'spoiled.seq', spoiled));
  [~, s] = RecordEnsemble(spin, pulse);
  plain = strrep(fid, '1 32 10000 20 0 0.25', '1 32 10000 20 0 0');
  [pulse0, adc0] = ReadPulseq(write_sequence_file(folder, 'plain.seq', plain));
  [~, s0] = RecordEnsemble(spin, pulse0);
  assert(max(abs(s(adc.step) .* exp(1i * adc.phase) - s0(adc0.step))) < 1e-12);

  % A slice off centre: a sinc under a slice gradient G with a frequency
  % offset f excites the slice at z = f/G, as the scanner places it.
  T = 1e-3; n = 1000; G = 4 / T / 5e-3; offset = 0.01;
  x = 4 * (((0:n-1) + 0.5) / n - 0.5);
  sincShape = sin(pi * x) ./ (pi * x);
  rfLine = sprintf('1 %.9g 1 2 0 500 100 0 0 %.9g 0 e', 0.25 / (sum(sincShape) * 1e-6), G * offset);
  slice = [{'[VERSION]', 'major 1', 'minor 5', 'revision 0', '', ...
            '[BLOCKS]', '1 120 1 0 0 1 0 0', '', '[RF]', rfLine, '', ...
            '[TRAP]', sprintf('1 %.9g 100 1000 100 0', G), '', ...
            '[SHAPES]', 'shape_id 1', sprintf('num_samples %d', n)}, ...
           arrayfun(@(v) sprintf('%.12g', v), abs(sincShape), 'UniformOutput', false), ...
           {'', 'shape_id 2', sprintf('num_samples %d', n)}, ...
           arrayfun(@(v) sprintf('%g', v), 0.5 * (sincShape < 0), 'UniformOutput', false), {''}];
  pulse = ReadPulseq(write_sequence_file(folder, 'slice.seq', slice));
  z = linspace(-0.02, 0.02, 401);
  spins = repmat(make_spin(), 1, numel(z));
  for k = 1:numel(z)
    spins(k).r = [0 0 z(k)];
  end
  out = SimEnsemble(spins, pulse);
  M = reshape([out.M], 3, []);
  excited = 1 - M(3, :);
  centre = sum(z .* excited) / sum(excited);
  assert(abs(centre - offset) < 1e-4, 'the slice lies at %g m, not at %g m', centre, offset);

  % On the events: a row tp that every recorder takes, each sample on the
  % start of its step, the FID's data as on the 1 us grid. On 3 us steps the
  % samples (10 us apart from 125 us) lie up to 2 us into their steps: one
  % warning names the largest offset.
  fidFile = write_sequence_file(folder, 'fid.seq', fid);
  [pulse, adc] = ReadPulseq(fidFile);
  [~, s] = RecordEnsemble(spin, pulse);
  lastwarn('');
  [events, adcEvents] = ReadPulseq(fidFile, 'Step', 'events');
  assert(isempty(lastwarn()));
  assert(isequal(size(events.tp), size(events.RFamp)) && numel(events.tp) == 100 + 32 + 1);
  edges = cumsum([0 events.tp]);
  assert(max(abs(edges(adcEvents.step) - adcEvents.t)) < 1e-15);
  [~, se] = RecordEnsemble(spin, events, 'Threads', 0);
  assert(max(abs(se(adcEvents.step) - s(adc.step))) < 1e-12);
  assert(isequal(size(adcEvents.k), [3 32]) && ~any(adcEvents.k(:)));
  printed = evalc('[coarse, adcCoarse] = ReadPulseq(fidFile, ''Step'', 3e-6);');
  [message, id] = lastwarn();
  assert(strcmp(id, 'ReadPulseq:offGridSamples'), id);
  assert(~isempty(strfind(message, 'up to 2 us')) && ~isempty(strfind(message, '''events''')), message);
  assert(numel(strfind(printed, 'ADC samples lie')) == 1, printed);
  expect_error('ReadPulseq:badOption', @ReadPulseq, fidFile, 'Step', 'event');

  % The help example runs and prints a small difference.
  lines = help_lines(fullfile(fileparts(which('ReadPulseq')), 'ReadPulseq.m'));
  first = find(strncmp(lines, '   Example', 10), 1);
  while ~strncmp(lines{first}, '     ', 5)
    first = first + 1;
  end
  last = first;
  while last < numel(lines) && strncmp(lines{last + 1}, '     ', 5)
    last = last + 1;
  end
  printed = evalc(strjoin(cellfun(@(l) l(6:end), lines(first:last), 'UniformOutput', false), "\n"));
  value = sscanf(regexprep(printed, '.*ans\s*=\s*', ''), '%g');
  assert(~isempty(value) && value < 1e-12, 'help example printed: %s', printed);

  % Broken files: identifier and a message naming file and line.
  broken = {
    'ReadPulseq:undefinedId', strrep(hard, '1 10 1 0 0 0 0 0', '1 10 2 0 0 0 0 0'), 'line 15'
    'ReadPulseq:missingVersion', [{'[VERSION]', 'major 1', ''}, hard], 'line 1'
    'ReadPulseq:unsupportedVersion', [{'[VERSION]', 'major 1', 'minor 3', ''}, hard], 'version 1.3'
    'ReadPulseq:eventTooLong', strrep(hard, '2 5 0 0 0 1', '2 3 0 0 0 1'), 'line 16'
    'ReadPulseq:shapeLength', strrep(hard, '97', '96'), 'line 25'
    'ReadPulseq:badNumber', strrep(hard, '1 2500 1', '1 2,5 1'), 'line 19'
  };
  for k = 1:rows(broken)
    bad = write_sequence_file(folder, sprintf('broken%d.seq', k), broken{k, 2});
    try
      ReadPulseq(bad);
      error('test:noError', '%s: the broken file was read', broken{k, 1});
    catch err
      assert(strcmp(err.identifier, broken{k, 1}), '%s: got %s', broken{k, 1}, err.identifier);
      assert(~isempty(strfind(err.message, ['file ''' bad ''''])), err.message);
      assert(~isempty(strfind(err.message, broken{k, 3})), err.message);
    end
  end

  % Bad arguments.
  expect_error('ReadPulseq:cannotOpen', @ReadPulseq, fullfile(folder, 'none.seq'));
  expect_error('ReadPulseq:notChar', @ReadPulseq, 3);
  expect_error('ReadPulseq:nargin', @ReadPulseq);
  expect_error('ReadPulseq:nargin', @ReadPulseq, hardFile, 'Step');
  expect_error('ReadPulseq:badOption', @ReadPulseq, hardFile, 'Steps', 1e-6);
  expect_error('ReadPulseq:outOfRange', @ReadPulseq, hardFile, 'Step', -1);
  % A step longer than the 150 us of the blocks: no step could hold them.
  for dt = [151e-6 1 1e154]
    err = caught_error('ReadPulseq:outOfRange', @ReadPulseq, hardFile, 'Step', dt);
    assert(~isempty(strfind(err.message, 'longer than the chosen blocks')), err.message);
  end
  assert(numel(getfield(ReadPulseq(hardFile, 'Step', 150e-6), 'RFamp')) == 1);
  expect_error('ReadPulseq:outOfRange', @ReadPulseq, hardFile, 'Frequency', NaN);
  expect_error('ReadPulseq:badBlocks', @ReadPulseq, hardFile, 'Blocks', [2 1]);
  expect_error('ReadPulseq:badBlocks', @ReadPulseq, hardFile, 'Blocks', 7);
  expect_error('ReadPulseq:notDouble', @ReadPulseq, hardFile, 'Blocks', '1');
  % One real value where the help asks for one; Blocks real: nothing is
  % taken in part, and the message names the option.
  bad = {{'Step', [1e-6 2e-6]}, {'Step', []}, {'Step', 1e-6 + 1e-7i}, {'Frequency', 123 + 4i}, ...
         {'Frequency', [123 124]}, {'Blocks', 1 + 1i}, {'Blocks', [1 2i]}, ...
         {'MaxMemory', [1e9 1]}, {'MaxMemory', 1e9 + 1i}};
  for k = 1:numel(bad)
    err = caught_error('ReadPulseq:badOption', @ReadPulseq, hardFile, bad{k}{:});
    assert(~isempty(strfind(err.message, ['argument 3 (''' bad{k}{1} ''''])), err.message);
  end
  assert(numel(getfield(ReadPulseq(hardFile, 'Step', 2e-6, 'Frequency', 123, 'Blocks', [1 2]), ...
                        'RFamp')) == 75);
  % A NUL would end the name the system is given: hard.seq would be read.
  err = caught_error('ReadPulseq:badValue', @ReadPulseq, [hardFile char(0) 'anything']);
  assert(~isempty(strfind(err.message, sprintf('char(0) at position %d', numel(hardFile) + 1))), ...
         err.message);
  % 'MaxMemory' bounds what a file may make the call hold: the hard pulse's
  % 150 steps and its shape of 100 samples need 12800 bytes at their peak.
  err = caught_error('ReadPulseq:tooLarge', @ReadPulseq, hardFile, 'MaxMemory', 12799);
  assert(~isempty(strfind(err.message, '150 steps and 0 ADC samples need')), err.message);
  assert(numel(getfield(ReadPulseq(hardFile, 'maxmemory', 12800), 'RFamp')) == 150);
  assert(numel(getfield(ReadPulseq(hardFile, 'MaxMemory', Inf), 'RFamp')) == 150);
  expect_error('ReadPulseq:outOfRange', @ReadPulseq, hardFile, 'MaxMemory', 0);
  expect_error('ReadPulseq:outOfRange', @ReadPulseq, hardFile, 'MaxMemory', NaN);

  % A regular file is sized before it is read: a sparse file of 2 GiB is
  % refused without a byte of it in memory (the peak resident memory of the
  % session does not move by the gigabyte a read up to the bound would take).
  sparse = fullfile(folder, 'sparse.seq');
  assert(system(sprintf('truncate -s 2G ''%s''', sparse)) == 0);
  peak = resident_kb('/proc/self/status', 'VmHWM:');
  err = caught_error('ReadPulseq:tooLarge', @ReadPulseq, sparse);
  assert(~isempty(strfind(err.message, '2147483648 bytes, more than the 1073741824')), err.message);
  assert(resident_kb('/proc/self/status', 'VmHWM:') - peak < 100e3);
  delete(sparse);
  try
    [a, b, c, d] = ReadPulseq(hardFile);
    error('test:noError', 'four results accepted');
  catch err
    assert(strcmp(err.identifier, 'ReadPulseq:nargout'));
  end

  % The extensions through the host: a shimmed RF on two channels, a
  % readout turned by 90 degrees about z (x to y) that sets LIN to 2.
  extended = {'[VERSION]', 'major 1', 'minor 5', 'revision 1', '', ...
              '[BLOCKS]', '1 10 1 0 0 0 0 1', '2 12 0 1 0 0 1 2', '', ...
              '[RF]', '1 2500 1 0 0 50 0 0 0 0 0 e', '', ...
              '[TRAP]', '1 1000 10 100 10 0', '', ...
              '[ADC]', '1 4 10000 20 0 0 0 0 0', '', ...
              '[EXTENSIONS]', '1 1 1 0', '2 2 1 3', '3 3 1 0', ...
              'extension RF_SHIMS 1', '1 2 1 0 0.5 1.5', ...
              'extension ROTATIONS 2', '1 0.70710678118654757 0 0 0.70710678118654757', ...
              'extension LABELSET 3', '1 2 LIN', '', ...
              '[SHAPES]', 'shape_id 1', 'num_samples 100', '1', '0', '0', '97', ''};
  lastwarn('');
  [p, a, i] = ReadPulseq(write_sequence_file(folder, 'extended.seq', extended));
  assert(isempty(lastwarn()));
  assert(isequal(size(p), [1 2]) && isempty(p(2).tp) && isempty(p(2).Gx));
  assert(isequal(p(1).RFamp(1:100), 2500 * ones(1, 100)));
  assert(isequal(p(2).RFamp(1:100), 1250 * ones(1, 100)));
  assert(max(abs(p(2).RFphase(1:100) + 1.5)) < 1e-15);
  assert(max(abs(p(1).Gx)) < 1e-9 && abs(max(p(1).Gy) - 1000) < 1e-9);
  assert(isequal(a.labels.LIN, [2 2 2 2]) && isequal(a.labels.NAV, [0 0 0 0]));
  assert(strcmp(i.labels, 'LIN') && i.channels == 2 && isempty(i.triggers.block));
  out = SimEnsembleMultiTx(make_spin('B1', [1 1i]), p);
  assert(abs(norm(out.M) - 1) < 1e-12 && out.M(3) < 0.99);
  % The help names every field a read gives.
  text = strjoin(help_lines(fullfile(fileparts(which('ReadPulseq')), 'ReadPulseq.m')), ' ');
  names = [fieldnames(p); fieldnames(a); fieldnames(a.labels); fieldnames(i); ...
           fieldnames(i.triggers); fieldnames(i.softDelays)];
  for k = 1:numel(names)
    assert(~isempty(regexp(text, ['\<' names{k} '\>'], 'once')), names{k});
  end

  % Unknown optional extensions: skipped, with one warning; known ones
  % (labels) silently; a required unknown one refuses the file.
  extended = [strrep(hard, '1 10 1 0 0 0 0 0', '1 10 1 0 0 0 0 1'), ...
              {'[EXTENSIONS]', '1 1 1 2', '2 2 1 0', 'extension FOO 1', '1 0.5', ...
               'extension SHIMS 2', '1 1 1', 'extension LABELSET 3', '1 1 LIN', ''}];
  ext = write_sequence_file(folder, 'ext.seq', extended);
  lastwarn('');
  printed = evalc('[p, ~, i] = ReadPulseq(ext);');
  [message, id] = lastwarn();
  assert(strcmp(id, 'ReadPulseq:ignoredExtension'), id);
  assert(~isempty(strfind(message, 'extension FOO, extension SHIMS')), message);
  assert(isempty(strfind(message, 'LABELSET')), message);
  assert(numel(strfind(printed, 'skipped what')) == 1, printed);
  assert(isequal(p.RFamp(1:100), 2500 * ones(1, 100)));
  assert(strcmp(i.ignored, 'extension FOO, extension SHIMS'));
  state = warning('error', 'ReadPulseq:ignoredExtension');
  expect_error('ReadPulseq:ignoredExtension', @ReadPulseq, ext);
  warning(state);
  text = write_sequence_file(folder, 'required.seq', hard, {'RequiredExtensions LABELSET FOO'});
  expect_error('ReadPulseq:requiredExtension', @ReadPulseq, text);
unwind_protect_cleanup
  confirm_recursive_rmdir(false, 'local');
  rmdir(folder, 's');
end_unwind_protect
