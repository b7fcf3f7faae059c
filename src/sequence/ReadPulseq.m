% Read a Pulseq sequence file as an RF and gradient pulse and its ADC samples.
%
%   [pulse, adc, info] = ReadPulseq(file)
%   [pulse, adc, info] = ReadPulseq(file, 'Blocks', b, 'Step', dt, 'Frequency', MHz)
%   [pulse, adc, info] = ReadPulseq(..., 'MaxMemory', bytes)
%
%   Reads a Pulseq text file (versions 1.4.x and 1.5.x) and plays its blocks,
%   one after another, onto the toolbox's pulse record. By default, and with
%   'Step', dt, the record has N equal steps of length dt, N =
%   round(duration/dt): step k holds the RF sample whose raster cell
%   contains the step's centre, and each gradient's exact mean over the step
%   (the integral of its piecewise-linear waveform divided by dt: the value
%   at the step's centre where no corner of the waveform falls inside the
%   step, as on the default grid); delays and empty blocks are steps with
%   everything off. With 'Step', 'events' the steps follow the sequence's
%   events instead (see Steps at the events below). The file is read once
%   and checked whole before anything is returned.
%
%   Input
%     file       name of the .seq file, a char row
%     Blocks, b  option: the block numbers (the IDs of the [BLOCKS] lines)
%                to play, consecutive in the file; default all. Times are
%                then counted from the start of block b(1).
%     Step, dt   option: the step, s, at most the chosen blocks' duration;
%                default the file's RF raster time
%                (RadiofrequencyRasterTime); or 'events': steps of their
%                own lengths at the sequence's events
%     Frequency, MHz  option: the system (nucleus) frequency, MHz. Given, the
%                ppm offsets of RF and ADC events are applied (ppm * MHz
%                gives Hz, or rad for phases); without it they are only
%                reported in info.
%     MaxMemory, bytes  option: the memory the read may hold at its peak
%                (the pulse rows and ADC samples, twice over as the host
%                takes them, the decoded shapes, the file's text); default
%                the machine's memory, its control group's limit, or what
%                the process's address-space or data limit (ulimit -v, -d)
%                leaves, the least, and never less than 64 MB (not what
%                happens to be free: the system reclaims its caches);
%                Inf: no bound beside the fixed ones.
%                A file that asks for more is refused as ReadPulseq:tooLarge
%                before anything of that size is allocated.
%
%   Output
%     pulse  struct with tp, RFamp, RFphase, Gx, Gy, Gz in this order (so it
%            serves every function of the toolbox): tp = N*dt, s (on the
%            events, a 1 x N row of the step lengths, s); RFamp in Hz (>= 0)
%            and RFphase in rad, from each RF event's amplitude, magnitude
%            and phase shapes and its phase offset; its frequency
%            offset turns the phase by 2*pi*freq*t over the event (t from
%            the event's start, at each RF sample's centre). The file's
%            phase enters with its sign reversed: here a positive offset
%            turns Mx + 1i*My as exp(-2i*pi*f*t), so RFphase falls by
%            2*pi*freq*t and excites the spins of offset +freq (the slice
%            at +freq/G, where the scanner puts it). Gx, Gy, Gz in
%            Hz/m from trapezoids and arbitrary gradients (default raster,
%            oversampled, time shapes), each step's exact mean; positions r
%            of the spins in m. In a block with a rotation (ROTATIONS) the
%            physical gradients R(q)*[gx; gy; gz].
%            A file with RF shims (RF_SHIMS) gives a 1 x C struct array, one
%            element per transmit channel, as SimEnsembleMultiTx takes it:
%            pulse(c).RFamp, pulse(c).RFphase the RF of channel c (the
%            file's RF times mag_c*exp(1i*phase_c) where a block carries a
%            shim, the RF as written where it carries none; the phase of
%            the product reversed as above, so RFphase falls by phase_c);
%            tp and the gradients in pulse(1), empty in the others.
%     adc    struct of 1 x K rows, one value per ADC sample of the chosen
%            blocks, in time order:
%              t      sample time, s from the start of the first block
%              step   the step the sample falls in (1..N); a sample on the
%                     start of a step falls in that step. On the events
%                     every sample starts its step.
%              block  the block's number
%              freq   the receiver's frequency offset, Hz
%              phase  the receiver's phase offset, rad
%              k      3 x K: the k-space position of each sample, 1/m
%                     (kx; ky; kz): the integral of the gradients (Hz/m
%                     over s) from the centre of the last excitation,
%                     negated at the centre of each refocusing pulse since
%                     (before the first excitation, from the first block),
%                     turned with the gradients where a block rotates them
%              labels struct of a 1 x K row for every label of the format
%                     (SLC SEG REP AVG SET ECO PHS LIN PAR NAV REV SMS REF
%                     IMA NOISE PMC NOROT NOPOS NOSCL ONCE TRID): the value
%                     in force at each sample, set and incremented in file
%                     order from 0, a block's label events applied before
%                     its own ADC; 0 throughout for a label never set.
%                     A file that sets no label at all: a 0 x 0 struct of
%                     these fields, isempty(adc.labels).
%            RecordEnsemble's signal(k) is taken at the start of step k, so
%            signal(adc.step) is the signal at the samples when they lie on
%            step starts: always on the events; on equal steps for a dwell
%            that is a multiple of 2*dt and an ADC delay that is a multiple
%            of dt, and otherwise up to a step early, of which one warning
%            ReadPulseq:offGridSamples tells, naming the largest offset.
%            (RecordEnsembleUniform records after each step: its
%            signal(adc.step - 1).) With the RF's sign reversed,
%            signal(adc.step) .* exp(1i*adc.phase) removes the receiver's
%            phase (an RF and ADC phase set alike cancel), and
%            exp(2i*pi*adc.freq.*t) its frequency offset.
%            The sign of k: a step turns M clockwise about the field, so a
%            spin at r (in m) collects the phase exp(-2i*pi*k.r), k =
%            adc.k(:, j), and the signal of an object rho is sum over r of
%            rho(r)*exp(-2i*pi*k.r). An image is then, at each position r
%            (a column [x; y; z], m), sum over j of
%            data(j)*exp(+2i*pi*adc.k(:, j).'*r), data as just above.
%     info   struct: version ('1.5.0'), definitions (a struct of the
%            [DEFINITIONS] lines: numbers as rows, other values as text),
%            blocks and blockStart (block numbers and start times, s), for
%            each RF event rfBlock, rfCenter (s, the time of the effective
%            rotation), rfUse (one letter each: e excitation, r refocusing,
%            i inversion, s saturation, p preparation, o other, u undefined)
%            and rfFreqPpm, rfPhasePpm; for each ADC event adcBlock,
%            adcFreqPpm, adcPhasePpm; frequency (the MHz given, or []);
%            labels (the labels the file sets or increments, as text
%            'LIN NAV REV'); channels (transmit channels, 1 without RF
%            shims); triggers (a struct of rows block, type, channel,
%            delay, duration in s: one value per trigger of the chosen
%            blocks); softDelays (rows block, num, offset in s, factor, and
%            hint: the hints as blank-separated text); and ignored (the
%            extensions and sections skipped, as text).
%
%   Steps at the events ('Step', 'events'): every RF event on its raster,
%   one step per RF raster cell; between RF events only the edges that
%   matter: every ADC sample time, the start and end of every RF event and
%   the end of the chosen blocks (edges on a grid of 0.1 ns). With the RF
%   off a step turns the spins about z by the integral of the field over it
%   and relaxes them exactly over any length, so a long RF-off step (a
%   delay, a spoiler, the gap between two samples) is never split: carrying
%   each gradient's exact mean, it gives every spin's phase at its end to
%   rounding. Where the RF is on, the rotation axis turns with it, and the
%   steps stay the RF's own cells. Equal gaps give steps of equal
%   length to the bit, so a pulse holds few distinct lengths.
%
%   RF use for k: from the file's use letters (e excitation, r refocusing;
%   i, s, p and o leave k alone); where a file gives none (u, and every
%   1.4 file) by the flip angle, 360 degrees times the area of the RF
%   amplitude: below 135 degrees an excitation, from 135 degrees on a
%   refocusing pulse. The centre of an RF event is info.rfCenter.
%
%   Time conventions of the file: samples on a raster sit at the centres of
%   its cells; a gradient runs linearly through its samples (in 1.5 files
%   from its first to its last value at the edges; a 1.4 file gives no edge
%   values, and its gradient holds its first and last samples over the half
%   cells at the edges); with a time shape, a gradient runs linearly
%   between the given points, and an RF linearly in its complex value
%   amp*mag*exp(2i*pi*phase) (so a sinc whose lobe signs sit in its phase
%   shape, 0 or 0.5, stays real between its lobes). ADC sample j of an
%   event lies at block start + delay + (j - 1/2)*dwell, j = 1..num.
%   Extensions: LABELSET and LABELINC give adc.labels; ROTATIONS turns the
%   gradients (a quaternion not of unit length beyond the rounding of its
%   written digits is refused, ReadPulseq:badValue); RF_SHIMS gives one
%   pulse element per channel; TRIGGERS and DELAYS are reported in info
%   and change nothing the spins see. Any other extension is skipped with
%   one warning ReadPulseq:ignoredExtension, unless the file lists it in
%   RequiredExtensions, which refuses the file. An unknown label name is
%   refused, ReadPulseq:unknownLabel.
%
%   Example: a 90 degree hard pulse and an FID of 64 samples, the signal at
%   the samples with RecordEnsemble
%     file = [tempname() '.seq'];
%     fid = fopen(file, 'w');
%     fprintf(fid, '[VERSION]\nmajor 1\nminor 4\nrevision 1\n\n');
%     fprintf(fid, ['[DEFINITIONS]\nAdcRasterTime 1e-07\nBlockDurationRaster 1e-05\n' ...
%                   'GradientRasterTime 1e-05\nRadiofrequencyRasterTime 1e-06\n\n']);
%     fprintf(fid, '[BLOCKS]\n1 50 1 0 0 0 0 0\n2 10 0 0 0 0 0 0\n3 66 0 0 0 0 1 0\n\n');
%     fprintf(fid, '[RF]\n1 500 1 0 0 0 0 0\n\n');          % 500 Hz for 500 us
%     fprintf(fid, '[ADC]\n1 64 10000 0 0 0\n\n');           % 64 samples, 10 us apart
%     fprintf(fid, '[SHAPES]\nshape_id 1\nnum_samples 500\n1\n0\n0\n497\n');
%     fclose(fid);
%     [pulse, adc] = ReadPulseq(file);
%     spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 100, 'T1', Inf, ...
%                   'T2', 0.02, 'M0', 1, 'B1', 1, 'B0', 0, 'RS', 1);
%     [out, s] = RecordEnsemble(spin, pulse);
%     data = s(adc.step) .* exp(1i * adc.phase);   % one value per sample
%     % From sample to sample: precession at 100 Hz and decay with T2
%     ratio = data(2:end) ./ data(1:end-1);
%     max(abs(ratio - exp(-2i*pi*100*10e-6 - 10e-6/0.02)))   % about 1e-15
%     delete(file);
%
%   Errors carry identifiers ReadPulseq:<reason>, and a message naming the
%   file, the line and what is wrong, e.g. ReadPulseq:undefinedId when a
%   block refers to an event that is not defined, ReadPulseq:shapeLength
%   when a shape does not decompress to its declared length,
%   ReadPulseq:tooLarge when the file asks for more memory than the read
%   may hold (the message gives how much), ReadPulseq:badValue for a file
%   name holding char(0). Ctrl-C stops a read within well under a second,
%   with nothing assigned.
%
%   See also RecordEnsemble, SimEnsemble, RecordPrecession.

%!shared file
%! file = [tempname() '.seq'];
%! fid = fopen(file, 'w');
%! fprintf(fid, '[VERSION]\nmajor 1\nminor 4\nrevision 1\n\n');
%! fprintf(fid, ['[DEFINITIONS]\nAdcRasterTime 1e-07\nBlockDurationRaster 1e-05\n' ...
%!               'GradientRasterTime 1e-05\nRadiofrequencyRasterTime 1e-06\n\n']);
%! fprintf(fid, '[BLOCKS]\n1 10 1 0 0 1 0 0\n2 4 0 0 0 0 1 0\n\n');
%! fprintf(fid, '[RF]\n1 2500 1 0 0 0 0 0\n\n[TRAP]\n1 1000 20 60 20 0\n\n');
%! fprintf(fid, '[ADC]\n1 4 10000 0 0 0\n\n');
%! fprintf(fid, '[SHAPES]\nshape_id 1\nnum_samples 100\n1\n0\n0\n97\n');
%! fclose(fid);
%!test
%! % 360 deg * 2500 Hz * 100 us = 90 deg; a trapezoid's area is amp * (rise/2
%! % + flat + fall/2); ADC sample j at 100 us + (j - 1/2) * 10 us.
%! [pulse, adc] = ReadPulseq(file);
%! assert(numel(pulse.RFamp), 140);
%! assert(360 * sum(pulse.RFamp) * pulse.tp / 140, 90, 1e-9);
%! assert(sum(pulse.Gz) * pulse.tp / 140, 1000 * 80e-6, 1e-15);
%! assert(adc.t, 100e-6 + ((1:4) - 0.5) * 10e-6, 1e-15);
%! assert(adc.step, [106 116 126 136]);
%!test
%! % Block 2 alone on 2 us steps: no RF, the ADC from block 2's start.
%! [pulse, adc] = ReadPulseq(file, 'Blocks', 2, 'Step', 2e-6);
%! assert(pulse.RFamp, zeros(1, 20));
%! assert(adc.t, ((1:4) - 0.5) * 10e-6, 1e-15);
%!error id=ReadPulseq:nargin ReadPulseq()
%!error id=ReadPulseq:badBlocks ReadPulseq(file, 'Blocks', 3)
%!test
%! % At the events: the 100 RF cells, the 4 samples, the end.
%! [pulse, adc] = ReadPulseq(file, 'Step', 'events');
%! assert(numel(pulse.tp), 105);
%! assert(sum(pulse.tp), 140e-6, 1e-15);
%! edges = cumsum([0 pulse.tp]);
%! assert(edges(adc.step), adc.t, 1e-15);
%! assert(size(adc.k), [3 4]);
%!test
%! delete(file);
