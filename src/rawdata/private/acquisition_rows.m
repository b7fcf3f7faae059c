function [encoding, acquisitions, trajectory] = acquisition_rows(adc, opt, C)
  % The rows that ismrmrd_write takes: the encoding (1 x 46), one column of
  % 28 per acquisition (the samples of one block) and the trajectory.
  K = numel(adc.t);
  block = double(adc.block(:).');
  t = double(adc.t(:).');
  k = double(adc.k);
  if size(k, 1) ~= 3 || size(k, 2) ~= K || numel(block) ~= K || numel(adc.step) ~= K || numel(adc.phase) ~= K
    error('WriteIsmrmrd:missingField', 'WriteIsmrmrd: adc must hold rows t, step, block, phase of K values and k of 3 x K');
  end
  first = [1, find(diff(block) ~= 0) + 1];
  last = [first(2:end) - 1, K];
  A = numel(first);
  n = last - first + 1;
  if any(n > 65535)
    error('WriteIsmrmrd:tooLarge', 'WriteIsmrmrd: an acquisition of %d samples; the format holds at most 65535', max(n));
  end

  % Counters and flags of each acquisition, from its first sample's labels.
  counters = {'LIN', 'PAR', 'AVG', 'SLC', 'ECO', 'PHS', 'REP', 'SET', 'SEG'};
  idx = zeros(9, A);
  for c = 1:9
    idx(c, :) = label_at(opt.labels, counters{c}, first, K);
  end
  if ~isfield(opt.labels, 'LIN')
    idx(1, :) = 0:A - 1;
  end
  if any(idx(:) > 65535)
    error('WriteIsmrmrd:tooLarge', 'WriteIsmrmrd: a counter of %d; the format holds at most 65535', max(idx(:)));
  end
  bit = @(b) 2 ^ (b - 1);
  rev = label_at(opt.labels, 'REV', first, K) > 0;
  nav = label_at(opt.labels, 'NAV', first, K) > 0;
  noise = label_at(opt.labels, 'NOISE', first, K) > 0;
  ref = label_at(opt.labels, 'REF', first, K) > 0;
  ima = label_at(opt.labels, 'IMA', first, K) > 0;
  flags = bit(22) * rev + bit(23) * nav + bit(19) * noise + bit(20) * (ref & ~ima) + bit(21) * (ref & ima);
  imaging = ~(nav | noise);
  image = idx([4 7 3 5 6 8], :);            % SLC, REP, AVG, ECO, PHS, SET
  flags = flags + first_last(image, imaging, 7, 8);
  % AVG, ECO, PHS, REP, SET, SEG: average, contrast, phase, repetition, set, segment.
  pairs = [3 5; 5 9; 6 11; 7 13; 8 15; 9 17];
  for p = 1:size(pairs, 1)
    flags = flags + first_last(idx(pairs(p, 1), :), imaging, pairs(p, 2), pairs(p, 2) + 1);
  end
  flags = flags + extreme_lines(idx(1, :), image, imaging, 1, 2);
  flags = flags + extreme_lines(idx(2, :), image, imaging, 3, 4);
  flags(A) = flags(A) + bit(25);

  % The sample nearest k = 0 in each acquisition, and the dwell.
  centre = zeros(1, A);
  dwell = zeros(1, A);
  for a = 1:A
    span = first(a):last(a);
    [~, at] = min(sum(k(:, span) .^ 2, 1));
    centre(a) = at - 1;
    if n(a) > 1
      dwell(a) = 1e6 * (t(span(2)) - t(span(1)));
    end
  end

  % The encoding.
  fov = opt.fov;
  cartesian = opt.trajectory <= 1;
  matrix = opt.matrix;
  if isempty(matrix)
    if cartesian
      matrix = [max(n), max(idx(1, :)) + 1, max(idx(2, :)) + 1];
    else
      matrix = max(1, ceil(2 * max(abs(k), [], 2).' .* fov - 1e-9));
      matrix(3) = max(idx(2, :)) + 1;
      if max(abs(k(3, :))) * fov(3) > 0.5
        matrix(3) = ceil(2 * max(abs(k(3, :))) * fov(3) - 1e-9);
      end
    end
  end
  recon = opt.recon;
  if isempty(recon)
    recon = matrix;
  end
  limits = -ones(10, 3);
  limits(1, :) = [0, max(n) - 1, round(median(centre))];
  mid = first + centre;
  lines = find(imaging);
  if isempty(lines)
    lines = 1:A;
  end
  [~, at] = min(abs(k(2, mid(lines))));
  limits(2, :) = [0, max(idx(1, :)), idx(1, lines(at))];
  [~, at] = min(abs(k(3, mid(lines))));
  limits(3, :) = [0, max(idx(2, :)), idx(2, lines(at))];
  % average, slice, contrast, phase, repetition, set, segment
  for c = [3 4 5 6 7 8 9]
    limits(c + 1, :) = [0, max(idx(c, :)), 0];
  end
  encoding = [matrix, 1e3 * fov, recon, 1e3 * fov, reshape(limits.', 1, []), opt.trajectory, ...
              opt.field, C, opt.larmor];

  acquisitions = zeros(28, A);
  acquisitions(1, :) = flags;
  acquisitions(2, :) = 1:A;
  acquisitions(3, :) = first - 1;
  acquisitions(4, :) = n;
  acquisitions(5, :) = centre;
  acquisitions(6, :) = dwell;
  acquisitions(7:15, :) = idx;
  acquisitions(16, :) = round(t(first) / 2.5e-3);
  acquisitions(17:19, :) = repmat([1; 0; 0], 1, A);
  acquisitions(20:22, :) = repmat([0; 1; 0], 1, A);
  acquisitions(23:25, :) = repmat([0; 0; 1], 1, A);

  trajectory = [];
  if ~cartesian
    dims = 2 + (matrix(3) > 1);
    trajectory = bsxfun(@times, k(1:dims, :), (fov(1:dims) ./ matrix(1:dims)).');
  end
end

function v = label_at(labels, name, first, K)
  % The label's value at each acquisition's first sample (0 without it).
  v = zeros(1, numel(first));
  if ~isfield(labels, name)
    return;
  end
  row = labels.(name);
  if ~(isnumeric(row) || islogical(row)) || numel(row) ~= K || any(~isfinite(double(row(:)))) || ...
      any(row(:) < 0) || any(row(:) ~= round(row(:)))
    error('WriteIsmrmrd:badLabels', 'WriteIsmrmrd: adc.labels.%s must be a row of %d whole numbers of 0 or more', name, K);
  end
  row = double(row(:).');
  v = row(first);
end

function flags = first_last(key, among, firstBit, lastBit)
  % The flags of the first and last acquisition (in time) of each value of
  % key (rows of values, one column per acquisition) among those chosen.
  A = size(key, 2);
  flags = zeros(1, A);
  chosen = find(among);
  if isempty(chosen)
    return;
  end
  [~, ~, group] = unique(key(:, chosen).', 'rows');
  for g = 1:max(group)
    members = chosen(group == g);
    flags(members(1)) = flags(members(1)) + 2 ^ (firstBit - 1);
    flags(members(end)) = flags(members(end)) + 2 ^ (lastBit - 1);
  end
end

function flags = extreme_lines(line, image, among, firstBit, lastBit)
  % The flags of the acquisitions of each image's smallest and largest line.
  A = numel(line);
  flags = zeros(1, A);
  chosen = find(among);
  if isempty(chosen)
    return;
  end
  [~, ~, group] = unique(image(:, chosen).', 'rows');
  for g = 1:max(group)
    members = chosen(group == g);
    low = members(line(members) == min(line(members)));
    high = members(line(members) == max(line(members)));
    flags(low) = flags(low) + 2 ^ (firstBit - 1);
    flags(high) = flags(high) + 2 ^ (lastBit - 1);
  end
end
