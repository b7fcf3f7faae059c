function [table, info, varargout] = Phantom(name, n, varargin)
% Spin table of a named phantom: Shepp-Logan heads with tissue, a relaxometry rack.
%
%   table = Phantom(name, n)
%   [table, info] = Phantom(name, n, 'option', value, ...)
%
%   Builds a phantom as the spin table (13 x N, SpinTable's layout) that the
%   simulators and recorders take, one or more spins in every voxel of a
%   matrix of n voxels over the field of view, each spin with the T1, T2 and
%   proton density (M0) of the tissue at its place, at rest (M = [0 0 M0]).
%   Voxels of air hold no spins. The voxel centres lie on the grid of an FFT
%   reconstruction of n samples (k = 0 at sample n/2 + 1): x = (i - n/2)*dx,
%   i = 0 .. n-1, dx = FOV/n, so an image made from the signal by an FFT
%   puts each voxel on its own pixel; y and z alike.
%
%   One spin per voxel is a point: a gradient turns it as a whole, and a
%   spoiler, however strong, leaves its transverse magnetisation whole, so a
%   sequence that relies on spoiling (a spoiled gradient echo, a stimulated
%   echo's unwanted paths) comes out wrong. Several spins spread across each
%   voxel ('SpinsPerVoxel') dephase against one another under a gradient as
%   the magnetisation of a real voxel does: the voxel's signal is their sum.
%   The spins of a voxel take the first S points of the additive recurrence
%   u_j = frac(1/2 + j*alpha) (the R_d sequence, alpha = 1/phi_d .^ (1:d),
%   phi_d the root of x^(d+1) = x + 1), which covers the voxel evenly for
%   any S, with spin 0 at its centre.
%
%   Names
%     'shepp-logan'     the ten ellipses of the Shepp-Logan head (Shepp LA,
%                       Logan BF, IEEE Trans Nucl Sci 1974;21:21-43) in the
%                       plane z = 0, the head filling 69 % x 92 % of the
%                       field of view (n = [nx ny] or one n for both)
%     'shepp-logan-3d'  the ten ellipsoids of its 3-D form in common use
%                       (the 2-D ellipses given semi-axes and centres along
%                       z), each turned about z by its 2-D angle
%                       (n = [nx ny nz] or one n)
%     'relaxometry'     twelve tubes of water on a ring (tubes along z for
%                       n = [nx ny nz]), T1 from 20 ms to 2 s and T2 from
%                       5 ms to 0.6 s, log-spaced and paired from short to
%                       long as in the doped arrays of the quantitative-MRI
%                       system phantoms; proton density 1. These are the
%                       values of the design, the same at either field.
%     'disc'            a disc of white matter filling 80 % of the field of
%                       view (a ball for n = [nx ny nz]), for checks
%
%   Tissue of the heads: the ring between ellipses 1 and 2 is the scalp
%   (fat), ellipse 2 white matter, ellipses 3 and 4 CSF (the ventricles),
%   5 to 7 grey matter, 8 to 10 blood; where ellipses overlap, the later one
%   holds. T1 and T2 in seconds, at 1.5 T | 3 T:
%     white matter  T1 0.884 | 1.084  T2 0.072 | 0.069  PD 0.69
%     grey matter   T1 1.124 | 1.820  T2 0.095 | 0.099  PD 0.80
%     blood         T1 1.441 | 1.932  T2 0.290 | 0.275  PD 0.85
%     fat           T1 0.343 | 0.382  T2 0.058 | 0.068  PD 0.90
%     CSF           T1 4.0   | 4.0    T2 2.0   | 2.0    PD 1.00
%   T1 and T2 of white and grey matter and of blood are those of Stanisz GJ
%   et al., T1, T2 relaxation and magnetization transfer in tissue at 3T,
%   Magn Reson Med 2005;54:507-512 (Table 1); of fat (subcutaneous), Gold
%   GE et al., Musculoskeletal MRI at 3.0 T: relaxation times and image
%   contrast, AJR 2004;183:343-351; CSF, which neither measured, near free
%   water at body temperature. The proton densities are relative water
%   contents as tabulated by Tofts P (ed.), Quantitative MRI of the Brain,
%   Wiley 2003, chapter 4 (white matter 0.69, grey matter 0.80, CSF 1),
%   blood and fat rounded from the same.
%
%   Input
%     name   the phantom, a char row: 'shepp-logan', 'shepp-logan-3d',
%            'relaxometry' or 'disc'
%     n      the matrix: one whole number for every axis, or one per axis
%            (2 for the plane, 3 for a volume)
%     option, value  pairs, any of
%              'FOV'       field of view, m: one value, or one per axis
%                          (default 0.25 for the heads, 0.2 otherwise)
%              'Field'     1.5 or 3 (tesla, default 3): the tissue values
%              'SpinsPerVoxel'  S, a whole number of 1 or more (default 1),
%                          spread across each voxel as said above
%              'Thickness' for a plane, the slab the spins fill along z, m
%                          (default 0: all in z = 0); more than 0 spreads
%                          the spins of a voxel along z too
%              'B0'        off-resonance, Hz: one value, an array of the
%                          matrix's size (one value per voxel), or a
%                          function handle f(r) of the positions (N x 3, m)
%                          returning N values (one per spin: a B0 map that
%                          varies across a voxel dephases it)
%              'T2prime'   T2' of every voxel, s (default Inf): the S spins
%                          of a voxel get the offsets of a Lorentzian of
%                          half width 1/(2*pi*T2prime) Hz at their quantiles
%                          (j + 1/2)/S, so that a voxel's free decay is
%                          exp(-t/T2'), reversible by an echo; needs S > 1
%
%   Output
%     table  the spin table, 13 x N (N the spins of the voxels not of air)
%     info   a struct: name, field (T), matrix (1 x d), fov and voxel
%            (1 x d, m), tissue (names of the labels 1, 2, ...), T1, T2, PD
%            (one value per label), label (the tissue at each voxel centre,
%            an array of the matrix's size, 0 for air) and image (the mean
%            M0 of each voxel's spins, the phantom's own image, in the same
%            array: dimension 1 along y, 2 along x, 3 along z)
%
%   Errors carry identifiers Phantom:<reason>: nargin, nargout, unknownPhantom (a
%   name not listed), badMatrix (n not a whole number of 1 or more per
%   axis, or of another count of axes than the phantom has), badOption (an
%   option not listed, or a value out of its range; the message names it),
%   tooLarge (more spins than a double table can index).
%
%   Example: a 3 T Shepp-Logan head of 128 x 128 voxels, 4 spins in each
%     [table, info] = Phantom('shepp-logan', 128, 'SpinsPerVoxel', 4);
%     size(table)                          % 13 x 4 * (voxels in the head)
%     imagesc(info.image); axis xy image   % the head, M0 per voxel
%
%   See also SpinTable, CoilSensitivities, RecordEnsemble.

  if nargout > 2
    error('Phantom:nargout', 'Phantom: gives at most 2 results, %d requested', nargout);
  end
  if nargin < 2
    error('Phantom:nargin', 'Phantom: at least 2 arguments are needed (name, n), %d given', nargin);
  end
  shape = phantom_shapes(name);
  d = shape.dims;
  if isempty(d)
    d = 2 + (isnumeric(n) && numel(n) == 3);
  end
  matrix = matrix_size(n, d);
  opt = phantom_options(varargin, d, shape.fov, matrix);
  tissue = tissue_values(shape.tissues, opt.field);

  S = opt.spins;
  voxel = opt.fov ./ matrix;
  spread = voxel;
  if d == 2
    spread(3) = opt.thickness;
  end
  spread = spread(1:2 + (d == 3 || opt.thickness > 0));
  u = 0.5 + (0:S - 1).' * (1 ./ plastic(numel(spread)) .^ (1:numel(spread)));
  offsets = (u - floor(u) - 0.5) .* spread;
  Nvox = prod(matrix);
  if Nvox * S >= 2^53
    error('Phantom:tooLarge', 'Phantom: %g voxels of %d spins are more than a table can index', Nvox, S);
  end

  % Two passes over the voxels in chunks: the labels of every spin (one
  % byte each), then the table, of the spins not of air, filled in place.
  chunk = matrix(1) * max(1, floor(2^17 / S / matrix(1)));
  pattern = chunk_pattern(min(chunk, Nvox), S, matrix, voxel, offsets);
  label = zeros(Nvox * S, 1, 'uint8');
  for v0 = 0:chunk:Nvox - 1
    [r, ~] = spin_positions(v0, min(v0 + chunk, Nvox), S, matrix, voxel, pattern);
    label(v0 * S + 1:v0 * S + size(r, 1)) = shape_labels(shape, r, opt.fov);
  end
  kept = label > 0;
  N = sum(kept);
  table = zeros(13, N);
  M0 = tissue.PD(:);
  T1 = tissue.T1(:);
  T2 = tissue.T2(:);
  image = zeros(Nvox, 1);
  at = 0;
  for v0 = 0:chunk:Nvox - 1
    v1 = min(v0 + chunk, Nvox);
    span = v0 * S + 1:v1 * S;
    k = kept(span);
    if ~any(k)
      continue;
    end
    L = label(span);
    [r, j] = spin_positions(v0, v1, S, matrix, voxel, pattern);
    pd = zeros(numel(L), 1);
    pd(k) = M0(L(k));
    image(v0 + 1:v1) = sum(reshape(pd, S, v1 - v0), 1).' / S;
    B0 = off_resonance(opt, r, j, S, v0);
    cols = at + 1:at + sum(k);
    table(1:3, cols) = r(k, :).';
    table(6, cols) = pd(k).';
    table(8, cols) = T1(L(k)).';
    table(9, cols) = T2(L(k)).';
    table(10, cols) = pd(k).';
    table(11, cols) = 1;
    table(12, cols) = B0(k).';
    table(13, cols) = 1;
    at = at + numel(cols);
  end

  if nargout > 1
    centres = voxel_centres(matrix, voxel);
    info = struct('name', name, 'field', opt.field, 'matrix', matrix, 'fov', opt.fov, ...
                  'voxel', voxel, 'tissue', {tissue.names}, 'T1', tissue.T1, 'T2', tissue.T2, ...
                  'PD', tissue.PD, 'label', grid_array(shape_labels(shape, centres, opt.fov), matrix), ...
                  'image', grid_array(image, matrix));
  end
end

function matrix = matrix_size(n, d)
  if ~isnumeric(n) || ~isreal(n) || isempty(n) || ~isvector(n) || any(~isfinite(n)) || ...
      any(n < 1) || any(n ~= round(n)) || ~(numel(n) == 1 || numel(n) == d)
    error('Phantom:badMatrix', ['Phantom: argument 2 (n) must be one whole number of 1 or more, ' ...
          'or %d of them (one per axis)'], d);
  end
  matrix = double(n(:).') .* ones(1, d);
end

function p = plastic(d)
  % The root of x^(d+1) = x + 1 (the golden ratio for d = 1).
  p = 2;
  for k = 1:60
    p = (1 + p) ^ (1 / (d + 1));
  end
end

function [r, j] = spin_positions(v0, v1, S, matrix, voxel, pattern)
  % The spins of voxels v0 .. v1-1 (x fastest; v0 and v1 at the start of
  % x lines), S to a voxel: their positions (rows, m) and their numbers
  % j = 0 .. S-1 within the voxel. pattern: what every chunk shares, from
  % its start (chunk_pattern).
  nx = matrix(1);
  lines = (v0 / nx:v1 / nx - 1).';
  V = v1 - v0;
  c = zeros(V, numel(matrix));
  c(:, 1) = pattern.x(1:V);
  rest = lines;
  for a = 2:numel(matrix)
    i = mod(rest, matrix(a));
    rest = (rest - i) / matrix(a);
    c(:, a) = reshape(repmat(((i - matrix(a) / 2) * voxel(a)).', nx, 1), [], 1);
  end
  j = pattern.j(1:V * S);
  if S == 1
    r = [c, zeros(V, 3 - numel(matrix))];
  else
    r = [c(pattern.each(1:V * S), :), zeros(V * S, 3 - numel(matrix))];
  end
  for a = 1:size(pattern.offsets, 2)
    r(:, a) = r(:, a) + pattern.offsets(1:V * S, a);
  end
end

function pattern = chunk_pattern(chunk, S, matrix, voxel, offsets)
  % What the spins of every chunk of `chunk` voxels share from its start:
  % the x of each voxel, each spin's voxel and number in it, its offset.
  nx = matrix(1);
  pattern.x = repmat(((0:nx - 1).' - nx / 2) * voxel(1), chunk / nx, 1);
  pattern.j = repmat((0:S - 1).', chunk, 1);
  pattern.each = reshape(repmat(1:chunk, S, 1), [], 1);
  pattern.offsets = offsets(pattern.j + 1, :);
end

function r = voxel_centres(matrix, voxel)
  N = prod(matrix);
  r = spin_positions(0, N, 1, matrix, voxel, chunk_pattern(N, 1, matrix, voxel, zeros(1, 0)));
end
function a = grid_array(values, matrix)
  % Values in voxel order (x fastest) as an array of rows along y.
  if numel(matrix) == 2
    a = reshape(values, matrix).';
  else
    a = permute(reshape(values, matrix), [2 1 3]);
  end
end

function B0 = off_resonance(opt, r, j, S, v0)
  B0 = zeros(size(r, 1), 1);
  if isa(opt.B0, 'function_handle')
    B0 = opt.B0(r);
    if ~isnumeric(B0) || ~isreal(B0) || numel(B0) ~= size(r, 1) || any(~isfinite(B0(:)))
      error('Phantom:badOption', ['Phantom: option ''B0'': the function returned %s for %d positions; ' ...
            'one finite real value (Hz) per position is needed'], size_text(B0), size(r, 1));
    end
    B0 = double(B0(:));
  elseif numel(opt.B0) == 1
    B0 = B0 + opt.B0;
  else
    B0 = reshape(opt.B0(v0 + 1 + (0:size(r, 1) / S - 1)), 1, []);
    B0 = reshape(repmat(B0, S, 1), [], 1);
  end
  if isfinite(opt.T2prime)
    B0 = B0 + tan(pi * ((j + 0.5) / S - 0.5)) / (2 * pi * opt.T2prime);
  end
end

function text = size_text(v)
  text = sprintf('%dx', size(v));
  text = ['a ' text(1:end-1) ' ' class(v)];
end

%!test
%! % Tissue by region, at both fields: the centre of a ventricle (ellipse
%! % 3) is CSF, the middle of the brain white matter, the scalp fat.
%! for field = [1.5 3]
%!   [t, info] = Phantom('shepp-logan', 256, 'Field', field);
%!   r = SpinTable(t, 'r');
%!   T1 = SpinTable(t, 'T1');
%!   T2 = SpinTable(t, 'T2');
%!   M0 = SpinTable(t, 'M0');
%!   at = @(x, y) find(abs(r(:, 1) - x) < 1e-9 & abs(r(:, 2) - y) < 1e-9);
%!   h = 0.25 / 256;
%!   wm = at(0, round(-0.3 * 0.125 / h) * h);
%!   csf = at(round(0.22 * 0.125 / h) * h, 0);
%!   fat = at(0, round(0.9 * 0.125 / h) * h);
%!   values = [T1([wm csf fat]), T2([wm csf fat]), M0([wm csf fat])];
%!   if field == 3
%!     assert(values, [1.084 4.0 0.382; 0.069 2.0 0.068; 0.69 1 0.9]', 1e-12);
%!   else
%!     assert(values, [0.884 4.0 0.343; 0.072 2.0 0.058; 0.69 1 0.9]', 1e-12);
%!   end
%!   assert(info.tissue, {'fat', 'white matter', 'CSF', 'grey matter', 'blood'});
%!   assert(SpinTable(t, 'M'), [0 * M0, 0 * M0, M0]);
%!   assert(t(11:13, :), repmat([1; 0; 1], 1, size(t, 2)));
%! end
%!test
%! % Areas and volumes against their closed forms: the head (ellipse 1,
%! % which holds the others), the scalp (the ring between 1 and 2), the
%! % three small ellipses at the bottom (blood), apart from one another;
%! % the same in 3-D; the tubes.
%! n = 512;
%! t = Phantom('shepp-logan', n);
%! T1 = SpinTable(t, 'T1');
%! unit = pi * 0.125 ^ 2 / (0.25 / n) ^ 2;   % pi * (FOV/2)^2 in voxels
%! assert(size(t, 2) / (unit * 0.69 * 0.92), 1, 1e-3);
%! assert(sum(T1 == 0.382) / (unit * (0.69 * 0.92 - 0.6624 * 0.874)), 1, 0.01);
%! assert(sum(T1 == 1.932) / (unit * (2 * 0.046 * 0.023 + 0.023 ^ 2)), 1, 0.03);
%! t = Phantom('shepp-logan-3d', 128, 'FOV', 0.2);
%! T1 = SpinTable(t, 'T1');
%! unit = 4 / 3 * pi * 64 ^ 3;
%! assert(size(t, 2) / (unit * 0.69 * 0.92 * 0.81), 1, 2e-3);
%! assert(sum(T1 == 0.382) / (unit * (0.69 * 0.92 * 0.81 - 0.6624 * 0.874 * 0.78)), 1, 0.02);
%! [t, info] = Phantom('relaxometry', [300 200], 'FOV', [0.3 0.2]);
%! assert(size(t, 2) * 1e-6 / (12 * pi * 0.13 ^ 2 * 0.15 * 0.1), 1, 0.01);
%! assert(sort(unique(SpinTable(t, 'T1')))', logspace(log10(0.02), log10(2), 12), 1e-12);
%! assert(info.matrix, [300 200]);
%! assert(size(info.image), [200 300]);
%!test
%! % The voxel grid of an FFT reconstruction, the image and labels on it,
%! % y along dimension 1: the top of the head (ellipse 5, grey matter) is
%! % in the upper rows.
%! n = 64;
%! [t, info] = Phantom('shepp-logan', n, 'FOV', 0.256);
%! r = SpinTable(t, 'r');
%! x = unique(r(:, 1))';
%! assert(all(ismember(round(x / 0.004), (0:n-1) - n / 2)));
%! assert(info.image(info.label > 0), info.PD(info.label(info.label > 0))', 1e-12);
%! assert(info.label(n / 2 + 1 + round(0.35 * 32), n / 2 + 1), uint8(4));
%! assert(info.label(n / 2 + 1 - round(0.35 * 32), n / 2 + 1), uint8(2));
%!test
%! % Spins across the voxel: a voxel's spins lie around its centre, one
%! % at the centre, each axis covered evenly, so that a gradient of one
%! % turn across the voxel spoils them (their sum nearly 0), which a
%! % single spin per voxel cannot be.
%! h = 0.2 / 16;
%! for thick = [0 0.005]
%!   t = Phantom('disc', 16, 'SpinsPerVoxel', 50, 'Thickness', thick);
%!   r = SpinTable(t, 'r');
%!   assert(all(abs(r(:, 3)) <= thick / 2));
%!   [key, ~, at] = unique(round(r(:, 1:2) / h), 'rows');
%!   count = accumarray(at, 1);
%!   full = count == 50;
%!   assert(sum(full) > 100);
%!   offset = r(:, 1:2) - key(at, :) * h;
%!   assert(max(abs(offset(:))) <= h / 2);
%!   centred = accumarray(at, all(abs(offset) < 1e-12, 2));
%!   assert(all(centred(full) == 1));
%!   across = [h h thick];
%!   for axis = 1:2 + (thick > 0)
%!     spoiled = abs(accumarray(at, exp(2i * pi * r(:, axis) / across(axis)))) ./ count;
%!     assert(max(spoiled(full)) < 0.05);
%!   end
%! end
%! one = Phantom('disc', 16);
%! assert(abs(exp(2i * pi * one(1, :) / h)), ones(1, size(one, 2)), 1e-12);
%!test
%! % Through the recorder: a voxel's spins, tipped into the transverse
%! % plane, dephase under a read gradient as the uniform voxel does, the
%! % signal falling as sinc(G*dx*t) (to zero after one turn across it).
%! t = Phantom('disc', 8, 'SpinsPerVoxel', 400);
%! t = t(:, all(round(t(1:2, :) / 0.025) == 0, 1));     % the voxel at the centre
%! t(4:6, :) = [t(6, :); 0 * t(6, :); 0 * t(6, :)];     % M along +x
%! t(8:9, :) = Inf;                                     % no relaxation
%! G = 2000;                                            % Hz/m: one turn in 20 ms across 25 mm
%! z = zeros(1, 100);
%! pulse = struct('tp', 0.03, 'RFamp', z, 'RFphase', z, 'Gx', G + z, 'Gy', z, 'Gz', z);
%! [~, s] = RecordEnsemble(t, pulse);
%! time = (0:99) * 3e-4;
%! x = G * 0.025 * time;
%! expected = [1, sin(pi * x(2:end)) ./ (pi * x(2:end))];
%! assert(real(s) / s(1), expected, 0.02);
%! assert(abs(imag(s) / s(1)) < 0.02);
%!test
%! % T2': the voxel's free decay is exp(-t/T2'); B0 as a value, a map per
%! % voxel (y along dimension 1) and a function of position.
%! S = 4000;
%! t = Phantom('disc', 8, 'SpinsPerVoxel', S, 'T2prime', 0.02);
%! centre = all(round(t(1:2, :) / 0.025) == 0, 1);
%! B0 = SpinTable(t(:, centre), 'B0');
%! assert(numel(B0), S);
%! for time = [0.005 0.02 0.05]
%!   assert(abs(mean(exp(2i * pi * B0 * time))), exp(-time / 0.02), 0.01);
%! end
%! t = Phantom('disc', 8, 'B0', 7);
%! assert(unique(SpinTable(t, 'B0')), 7);
%! map = zeros(8, 8);
%! map(6, 3) = 50;
%! t = Phantom('disc', 8, 'B0', map, 'SpinsPerVoxel', 3);
%! r = SpinTable(t, 'r');
%! hit = SpinTable(t, 'B0') == 50;
%! assert(sum(hit), 3);
%! assert(round(r(hit, 1:2) / 0.025), repmat([3 - 1 - 4, 6 - 1 - 4], 3, 1));
%! t = Phantom('disc', 8, 'B0', @(r) 100 * r(:, 1));
%! assert(SpinTable(t, 'B0'), 100 * t(1, :)', 1e-12);
%!error id=Phantom:nargin Phantom('disc')
%!error id=Phantom:unknownPhantom Phantom('shepp', 8)
%!error id=Phantom:unknownPhantom Phantom(3, 8)
%!error id=Phantom:badMatrix Phantom('shepp-logan', [8 8 8])
%!error id=Phantom:badMatrix Phantom('disc', 0)
%!error id=Phantom:badMatrix Phantom('disc', 2.5)
%!error id=Phantom:badOption Phantom('disc', 8, 'Field', 7)
%!error id=Phantom:badOption Phantom('disc', 8, 'Fov', 1)
%!error id=Phantom:badOption Phantom('disc', 8, 'T2prime', 0.05)
%!error id=Phantom:badOption Phantom('disc', 8, 'B0', zeros(4))
%!error id=Phantom:badOption Phantom('disc', [8 8 8], 'Thickness', 1e-3)
%!error id=Phantom:badOption Phantom('disc', 8, 'B0', @(r) 1)
%!error id=Phantom:nargin Phantom('disc', 8, 'FOV')
