% WriteIsmrmrd against the format's own tools and library: a simulated
% Cartesian gradient echo of a Shepp-Logan head, reconstructed by
% ismrmrd_recon_cartesian_2d, against the phantom's own image (correlation
% >= 0.95, and better than any flip or transpose of it); the counters,
% flags, channels and trajectory of every acquisition as the library reads
% them back (tests/cpp/ismrmrd_dump.cpp), against what the labels, the
% signal and adc.k say; every file read whole by the format's
% ismrmrd_read_timing_test; the errors.

dump = getenv('TOOLBOX_ISMRMRD_DUMP');
recon = getenv('TOOLBOX_ISMRMRD_RECON');
read_tool = getenv('TOOLBOX_ISMRMRD_READ');
folder = tempname();
mkdir(folder);
n = 32;
fov = 0.256;

function rows = acquisitions_of(dump, file)
  out = [file '.txt'];
  [status, text] = system(sprintf('"%s" acquisitions "%s" "%s"', dump, file, out));
  assert(status == 0, 'ismrmrd_dump: %s', text);
  rows = dlmread(out);
  delete(out);
end

function check_read(tool, file)
  % The tool reports a file it cannot read, and may still end with 0.
  [status, text] = system(sprintf('"%s" "%s" 2>&1', tool, file));
  assert(status == 0 && isempty(strfind(text, 'Error')) && ~isempty(strfind(text, 'READ TIMER')), ...
         'ismrmrd_read_timing_test %s: %s', file, text);
end

% --- The Cartesian gradient echo, simulated and reconstructed by the tool.
[file, LIN] = raw_data_sequence(folder, 'gre.seq', n, 'cartesian');
[pulse, adc, info] = ReadPulseq(file, 'Step', 'events');
[table, phantom] = Phantom('shepp-logan', n, 'FOV', fov);
[~, signal] = RecordEnsemble(table, pulse, 'Threads', 0);
adc.labels = struct('LIN', LIN);
raw = fullfile(folder, 'gre.h5');
WriteIsmrmrd(raw, signal, adc, info);
check_read(read_tool, raw);
[status, text] = system(sprintf('"%s" "%s"', recon, raw));
assert(status == 0, 'ismrmrd_recon_cartesian_2d: %s', text);
image = fullfile(folder, 'image.bin');
[status, text] = system(sprintf('"%s" image "%s" cpp "%s"', dump, raw, image));
assert(status == 0, 'ismrmrd_dump: %s', text);
fid = fopen(image, 'r');
sizes = fread(fid, 4, 'uint32')';
values = fread(fid, Inf, 'float32');
fclose(fid);
assert(sizes, [n n 1 1]);
img = reshape(values, n, n).';              % rows along y, as the phantom's image
c = @(a) corr(a(:), phantom.image(:));
ways = {fliplr(img), flipud(img), rot90(img, 2), img.', fliplr(img.'), flipud(img.'), rot90(img.', 2)};
others = cellfun(c, ways);
printf('image correlation %.4f; flipped or transposed at most %.4f\n', c(img), max(others));
assert(c(img) >= 0.95);
assert(all(c(img) > others));

% The header and each acquisition as the library reads them.
rows = acquisitions_of(dump, raw);
head = rows(1, :);
assert(head(1:13), [n n 1 1e3 * [fov fov 0.005] n n 1 1e3 * [fov fov 0.005] 0], 1e-3);
assert(head(14:19), [0 n-1 n/2 0 n-1 n/2]);
acq = rows(2:end, :);
assert(size(acq, 1), n);
assert(acq(:, 1:4), repmat([n 1 0 n/2], n, 1));
assert(acq(:, 5)', 0:n-1);
first = 1 + (0:n-1) * n;
data = signal(adc.step) .* exp(1i * adc.phase);
assert(acq(:, 15)' + 1i * acq(:, 16)', data(first), 1e-6 * max(abs(data)));

% --- Labels: two slices, reversed odd lines, a navigator; two channels.
labels = struct('LIN', LIN, 'SLC', double(LIN >= n / 2), 'REV', mod(LIN, 2), 'NAV', double(LIN == 3));
adc.labels = labels;
two = [signal; (2 + 1i) * signal];
raw2 = fullfile(folder, 'labels.h5');
WriteIsmrmrd(raw2, two, adc, info, 'Field', 3);
check_read(read_tool, raw2);
acq = acquisitions_of(dump, raw2);
acq = acq(2:end, :);
assert(acq(:, 2), 2 * ones(n, 1));
assert(acq(:, 17) + 1i * acq(:, 18), (2 + 1i) * (acq(:, 15) + 1i * acq(:, 16)), 1e-5 * max(abs(data)));
assert(acq(:, 8)', double((0:n-1) >= n / 2));
flags = acq(:, 14)';
has = @(bit) mod(floor(flags / 2 ^ (bit - 1)), 2) == 1;
lines = 0:n-1;
assert(has(22), mod(lines, 2) == 1);                      % reverse
assert(has(23), lines == 3);                              % navigator
imagingFirst = [0 n/2];                                   % line 3 is the navigator
assert(find(has(7)) - 1, imagingFirst);                   % first in slice
assert(find(has(8)) - 1, [n/2 - 1, n - 1]);               % last in slice
assert(find(has(1)) - 1, imagingFirst);                   % first in encode step 1
assert(find(has(2)) - 1, [n/2 - 1, n - 1]);
assert(find(has(25)), n);                                 % last in measurement

% --- Partitions: PAR gives kspace_encode_step_2 and the matrix's third
% size; the centre partition is the one nearest kz = 0 (here all are).
adc.labels = struct('LIN', mod(LIN, n / 4), 'PAR', floor(LIN / (n / 4)));
raw4 = fullfile(folder, 'partitions.h5');
WriteIsmrmrd(raw4, signal, adc, info);
rows = acquisitions_of(dump, raw4);
assert(rows(1, 1:3), [n n/4 4]);
assert(rows(1, 20:22), [0 3 0]);                          % step_2 limits
assert(rows(2:end, 6)', floor((0:n-1) / (n / 4)));
% Labels added to those of a file that sets others count too (the file
% here said to set PAR alone; LIN, added, orders the lines).
named = info;
named.labels = 'PAR';
adc.labels.SLC = zeros(size(LIN));                        % as ReadPulseq gives one never set
WriteIsmrmrd(raw4, signal, adc, named);
rows = acquisitions_of(dump, raw4);
assert(rows(1, 1:3), [n n/4 4]);
assert(rows(2:end, 5)', mod(0:n-1, n / 4));

% --- Radial: the trajectory scaled to -0.5 .. 0.5 across the matrix.
[file, ~] = raw_data_sequence(folder, 'radial.seq', n, 'radial');
[pulse, adc, info] = ReadPulseq(file, 'Step', 'events');
[~, signal] = RecordEnsemble(table, pulse, 'Threads', 0);
raw3 = fullfile(folder, 'radial.h5');
WriteIsmrmrd(raw3, signal, adc, info, 'Trajectory', 'radial');
check_read(read_tool, raw3);
rows = acquisitions_of(dump, raw3);
matrix = ceil(2 * max(abs(adc.k(1:2, :)), [], 2)' * fov - 1e-9);
assert(rows(1, [1 2 13]), [matrix 2]);
acq = rows(2:end, :);
assert(acq(:, 3), 2 * ones(n, 1));
first = 1 + (0:n-1) * n;
assert(acq(:, 19:20), (adc.k(1:2, first) .* (fov ./ matrix'))', 1e-6);
assert(all(abs(acq(:, 19:20)(:)) <= 0.5 + 1e-6));

% --- Errors.
expect_error('WriteIsmrmrd:badSignal', @() WriteIsmrmrd(raw3, signal(1:10), adc, info));
expect_error('WriteIsmrmrd:badSignal', @() WriteIsmrmrd(raw3, 'abc', adc, info));
expect_error('WriteIsmrmrd:badOption', @() WriteIsmrmrd(raw3, signal, adc, info, 'Trajectory', 'zigzag'));
expect_error('WriteIsmrmrd:badOption', @() WriteIsmrmrd(raw3, signal, adc, info, 'Matrix', [0 1 1]));
expect_error('WriteIsmrmrd:missingField', @() WriteIsmrmrd(raw3, signal, adc, []));
expect_error('WriteIsmrmrd:missingField', @() WriteIsmrmrd(raw3, signal, rmfield(adc, 'k'), info));
bad = adc;
bad.labels = struct('LIN', -ones(size(adc.t)));
expect_error('WriteIsmrmrd:badLabels', @() WriteIsmrmrd(raw3, signal, bad, info));
none = struct('t', [], 'step', [], 'block', [], 'phase', [], 'k', zeros(3, 0));
expect_error('WriteIsmrmrd:tooShort', @() WriteIsmrmrd(raw3, signal, none, info));
bad = adc;
bad.step(3) = 0;                             % no step of the pulse
expect_error('WriteIsmrmrd:outOfRange', @() WriteIsmrmrd(raw3, signal, bad, info));
bad.step(3) = 2.5;
expect_error('WriteIsmrmrd:outOfRange', @() WriteIsmrmrd(raw3, signal, bad, info));
bad = adc;
bad.phase = num2cell(adc.phase);
expect_error('WriteIsmrmrd:notDouble', @() WriteIsmrmrd(raw3, signal, bad, info));
expect_error('WriteIsmrmrd:cannotWrite', @() WriteIsmrmrd(fullfile(folder, 'none', 'x.h5'), signal, adc, info));
expect_error('WriteIsmrmrd:notChar', @() WriteIsmrmrd(3, signal, adc, info));
expect_error('WriteIsmrmrd:nargin', @() WriteIsmrmrd(raw3, signal, adc));

confirm_recursive_rmdir(false);
rmdir(folder, 's');
