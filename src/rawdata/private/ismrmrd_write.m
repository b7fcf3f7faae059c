% Write the rows that WriteIsmrmrd prepares into an ISMRMRD file, through the format's library.
%
%   ismrmrd_write(file, encoding, acquisitions, data, trajectory)
%
%   The part of WriteIsmrmrd that the library does, behind it: the user's
%   arguments are checked there, and their labels turned into these rows.
%
%   Input
%     file          the file, a char row (replaced if it exists)
%     encoding      1 x 46 doubles: encoded matrix (3), FOV in mm (3),
%                   reconstruction matrix (3) and FOV (3), ten limits
%                   [min max centre] (min < 0: left out) of
%                   kspace_encoding_step_0, _1, _2, average, slice,
%                   contrast, phase, repetition, set, segment; the
%                   trajectory (0 Cartesian, 1 EPI, 2 radial, 3 golden
%                   angle, 4 spiral, 5 other), the field (T, 0: not given),
%                   the channel count, the 1H frequency (Hz)
%     acquisitions  28 x A doubles, one column per acquisition: flags,
%                   scan counter, first sample (from 0), samples, centre
%                   sample, dwell (us), nine counters, time stamp (2.5 ms
%                   ticks), read, phase and slice directions, position (mm)
%     data          C x K complex doubles, the acquisitions' samples in turn
%     trajectory    D x K doubles (D = 2 or 3), or [] for none
%
%   Errors carry identifiers WriteIsmrmrd:<reason>: cannotWrite (the file
%   cannot be written; the message gives the reason).
