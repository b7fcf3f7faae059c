function varargout = WriteIsmrmrd(file, signal, adc, info, varargin)
% Write simulated raw data as an ISMRMRD file: header, acquisitions, labels, trajectory.
%
%   WriteIsmrmrd(file, signal, adc, info)
%   WriteIsmrmrd(file, signal, adc, info, 'option', value, ...)
%
%   Writes the signal of a sequence read by ReadPulseq, one or several
%   receive channels, as the raw data that a reconstruction for the ISMRM
%   Raw Data format reads (an HDF5 file, group 'dataset'), through the
%   format's own library: the XML header and one acquisition per ADC event
%   (the samples of one block), with all its channels.
%
%   The samples are signal(:, adc.step) .* exp(1i*adc.phase): the signal at
%   each ADC sample with the receiver's phase removed. Each acquisition
%   takes its counters (idx) from the labels of its first sample
%   (adc.labels, rows per sample as ReadPulseq gives them): LIN
%   kspace_encode_step_1, PAR kspace_encode_step_2, AVG average, SLC slice,
%   ECO contrast, PHS phase, REP repetition, SET set, SEG segment; and its
%   flags: REV is reverse, NAV navigation data, NOISE noise measurement,
%   REF parallel calibration (with IMA: calibration and imaging). A
%   label that is 0 throughout and that info.labels does not name (one
%   the file never sets, which ReadPulseq gives as 0) does not count; one
%   the caller adds to adc.labels does. Without LIN the
%   acquisitions are counted as lines 0, 1, 2, ... in time.
%   Among the acquisitions that are neither noise nor navigators, the first
%   and last of each image (in time, for one SLC, REP, AVG, ECO, PHS, SET)
%   are flagged first and last in slice; the first and last of each value
%   of AVG, ECO, PHS, REP, SET and SEG first and last in that counter; those
%   of the smallest and largest LIN (PAR) of an image first and last in
%   encode step 1 (2); the last acquisition last in measurement.
%
%   Header: one encoding. The encoded matrix is the most samples of an
%   acquisition by max(LIN) + 1 by max(PAR) + 1 for a Cartesian or EPI
%   trajectory; for another, ceil(2*max|k|*FOV) along each axis (the matrix
%   whose resolution the samples reach); the field of view is the file's
%   (info.definitions.FOV, m, written in mm) unless given. The
%   reconstruction space is the encoded one unless 'ReconMatrix' is given.
%   Limits: kspace_encoding_step_0 from 0 to the samples - 1, centred on
%   the sample nearest k = 0; step_1 (step_2) from 0 to max(LIN)
%   (max(PAR)), centred on the line whose centre sample lies nearest
%   ky = 0 (kz = 0); the other counters from 0 to their largest value.
%   Each acquisition's centre sample is its sample nearest k = 0, its dwell
%   the samples' spacing, its time stamp its first sample's time in ticks
%   of 2.5 ms, its read, phase and slice directions x, y and z (the
%   gradients' own axes), its position 0.
%
%   Trajectory: for a trajectory other than Cartesian and EPI, each
%   acquisition carries its samples' k-space positions, adc.k scaled as
%   the format's reconstructions expect, to -0.5 .. 0.5 across the encoded
%   matrix: k .* FOV ./ matrix along each axis (kx, ky; and kz for a 3-D
%   matrix).
%
%   Input
%     file    the file to write, a char row (an existing file is replaced)
%     signal  the recorded signal, C x N (C channels, e.g. RecordEnsemble
%             with C receive coils; one column per step of the pulse), or,
%             with 'AtSamples', C x K (one column per ADC sample, the
%             receiver's phase already removed)
%     adc     the ADC samples of ReadPulseq: rows t, step, block, phase,
%             k (3 x K), and labels (a struct of 1 x K rows) where the file
%             has them
%     info    the info of ReadPulseq (its definitions.FOV and frequency are
%             read), or [] with 'FOV'
%     option, value  pairs, any of
%              'Trajectory'  'cartesian', 'epi', 'radial', 'goldenangle',
%                            'spiral' or 'other' (default 'cartesian' where
%                            adc.labels has LIN, 'other' otherwise)
%              'FOV'         the field of view, m, 3 values
%              'Matrix'      the encoded matrix, [nx ny nz]
%              'ReconMatrix' the reconstruction matrix, [nx ny nz]
%              'Field'       the main field, T (written with its 1H
%                            frequency, unless info.frequency gives it)
%              'AtSamples'   true: signal holds the samples (C x K)
%
%   Errors carry identifiers WriteIsmrmrd:<reason>: nargin, nargout (a
%   result asked for: it gives none), notChar (file not a char row),
%   notStruct (adc or info not a struct), missingField (a field of adc
%   not there, or no FOV), notDouble (adc's t, step, block, phase or k not
%   a real double array), tooShort (an adc of no sample), outOfRange (an
%   adc.step not a whole number of 1 or more), badSignal (signal not numeric, of
%   too few columns for the steps or samples), badLabels (a label not a
%   row of K whole numbers of 0 or more), badOption (an option not listed,
%   or a bad value; the message names it), tooLarge (more than 65535
%   samples in an acquisition, channels, or a counter beyond 65535),
%   cannotWrite (the file cannot be written; the message gives the reason),
%   notBuilt (the toolbox was built or installed without the library).
%
%   Example: a simulated acquisition, written and reconstructed by the
%   format's own tool (Debian ismrmrd-tools; a Cartesian file)
%     [pulse, adc, info] = ReadPulseq(file, 'Step', 'events');
%     [~, signal] = RecordEnsemble(Phantom('shepp-logan', 64), pulse);
%     WriteIsmrmrd('raw.h5', signal, adc, info);
%     system('ismrmrd_recon_cartesian_2d raw.h5');   % its image into the file
%
%   See also ReadPulseq, RecordEnsemble, CoilSensitivities, Phantom.

  if nargout > 0
    error('WriteIsmrmrd:nargout', 'WriteIsmrmrd: gives no result, %d requested', nargout);
  end
  if nargin < 4
    error('WriteIsmrmrd:nargin', 'WriteIsmrmrd: at least 4 arguments are needed (file, signal, adc, info), %d given', ...
          nargin);
  end
  if ~ischar(file) || size(file, 1) ~= 1
    error('WriteIsmrmrd:notChar', 'WriteIsmrmrd: argument 1 (file) must be a char row');
  end
  if ~isstruct(adc) || numel(adc) ~= 1
    error('WriteIsmrmrd:notStruct', 'WriteIsmrmrd: argument 3 (adc) must be the ADC samples of ReadPulseq, a scalar struct');
  end
  for name = {'t', 'step', 'block', 'phase', 'k'}
    if ~isfield(adc, name{1})
      error('WriteIsmrmrd:missingField', 'WriteIsmrmrd: argument 3 (adc) has no field ''%s''', name{1});
    end
  end
  for name = {'t', 'step', 'block', 'phase', 'k'}
    v = adc.(name{1});
    if ~isa(v, 'double') || ~isreal(v) || issparse(v)
      error('WriteIsmrmrd:notDouble', 'WriteIsmrmrd: argument 3 (adc): field ''%s'' must be a real double array', name{1});
    end
  end
  K = numel(adc.t);
  if K == 0
    error('WriteIsmrmrd:tooShort', 'WriteIsmrmrd: argument 3 (adc) holds no ADC sample; there is nothing to write');
  end
  bad = find(~(adc.step(:).' >= 1 & adc.step(:).' == round(adc.step(:).')), 1);
  if ~isempty(bad)
    error('WriteIsmrmrd:outOfRange', ['WriteIsmrmrd: argument 3 (adc): field ''step'' is %g at sample %d; ' ...
          'a step of the pulse (a whole number of 1 or more) is needed'], adc.step(bad), bad);
  end
  if ~isempty(info) && ~(isstruct(info) && numel(info) == 1)
    error('WriteIsmrmrd:notStruct', 'WriteIsmrmrd: argument 4 (info) must be the info of ReadPulseq, or []');
  end
  opt = raw_data_options(varargin, info, adc);
  if ~isnumeric(signal) || ndims(signal) ~= 2 || isempty(signal)
    error('WriteIsmrmrd:badSignal', 'WriteIsmrmrd: argument 2 (signal) must be a numeric matrix, C x N');
  end
  if opt.atSamples
    if size(signal, 2) ~= K
      error('WriteIsmrmrd:badSignal', 'WriteIsmrmrd: argument 2 (signal) has %d columns, %d (the ADC samples) are needed', ...
            size(signal, 2), K);
    end
    data = double(signal);
  else
    if K > 0 && size(signal, 2) < max(adc.step)
      error('WriteIsmrmrd:badSignal', ['WriteIsmrmrd: argument 2 (signal) has %d columns; the samples ' ...
            'reach step %d (one column per step of the pulse is needed)'], size(signal, 2), max(adc.step));
    end
    data = bsxfun(@times, double(signal(:, adc.step)), exp(1i * double(adc.phase(:).')));
  end
  C = size(data, 1);
  if C > 65535
    error('WriteIsmrmrd:tooLarge', 'WriteIsmrmrd: %d channels; the format holds at most 65535', C);
  end
  [encoding, acquisitions, trajectory] = acquisition_rows(adc, opt, C);
  folder = fileparts(file);
  if ~isempty(folder) && ~exist(folder, 'dir')
    error('WriteIsmrmrd:cannotWrite', 'WriteIsmrmrd: %s: the folder %s does not exist', file, folder);
  end
  try
    ismrmrd_write(file, encoding, acquisitions, data, trajectory);
  catch err
    if any(strcmp(err.identifier, {'Octave:undefined-function', 'MATLAB:UndefinedFunction'}))
      error('WriteIsmrmrd:notBuilt', ['WriteIsmrmrd: its writer was not built: the ISMRMRD library ' ...
            '(Debian libismrmrd-dev) was not there when the toolbox was built or installed']);
    end
    rethrow(err);
  end
end

%!error id=WriteIsmrmrd:nargin WriteIsmrmrd('a.h5', 1, struct())
%!error id=WriteIsmrmrd:notChar WriteIsmrmrd(3, 1, struct(), [])
%!error id=WriteIsmrmrd:notStruct WriteIsmrmrd('a.h5', 1, 5, [])
%!error id=WriteIsmrmrd:missingField WriteIsmrmrd('a.h5', 1, struct('t', 1), [])
%!error id=WriteIsmrmrd:tooShort WriteIsmrmrd('a.h5', 1, struct('t', [], 'step', [], 'block', [], 'phase', [], 'k', zeros(3, 0)), [])
%!error id=WriteIsmrmrd:notDouble WriteIsmrmrd('a.h5', 1, struct('t', 0, 'step', 1, 'block', {{1}}, 'phase', 0, 'k', [0; 0; 0]), [])
%!error id=WriteIsmrmrd:outOfRange WriteIsmrmrd('a.h5', 1, struct('t', 0, 'step', 0, 'block', 1, 'phase', 0, 'k', [0; 0; 0]), [])
%!error id=WriteIsmrmrd:outOfRange WriteIsmrmrd('a.h5', 1, struct('t', 0, 'step', 1.5, 'block', 1, 'phase', 0, 'k', [0; 0; 0]), [])
