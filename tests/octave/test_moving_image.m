% A moving object's image is its still image shifted by its displacement.
% A short Cartesian acquisition (a wait, the phase encode, a wait, the
% readout's prephaser, one readout line), one RecordEnsemble call a line, images an
% object of two Gaussian blobs by FFT, still and moving. A spin collects
% exp(-2i*pi*k.r), so a displacement d multiplies the still data by
% exp(-2i*pi*k.d): the still image shifted by hand. An object carried by
% 'Motion' to a place held through the encoding is imaged there, exactly.
% One carried along a line, d = u*t, is imaged along the readout where it
% stands at the echo (k = 0), and along the phase encode where it stood at
% the centre of that lobe (the misregistration of flow); so is an object of
% spins whose own velocity is u.

seq.n = 32;
seq.fov = 0.064;
seq.wait = [2e-3, 3e-3];                 % before and after the phase encode
seq.tpre = 0.5e-3;                       % the phase encode, and the prephaser
seq.dwell = 8e-6;
n = seq.n;
px = seq.fov / n;                        % 2 mm
dk = 1 / seq.fov;
tE = sum(seq.wait) + 2 * seq.tpre + n / 2 * seq.dwell;   % the readout's k = 0, sample n/2 + 1
tPE = seq.wait(1) + seq.tpre / 2;                      % the phase encode's centre

function data = acquire(spins, seq, options)
  % The n x n k-space of the spins, line ky by line, each line a call from
  % rest at t = 0; the samples are the starts of the readout steps.
  n = seq.n;
  dk = 1 / seq.fov;
  z = zeros(1, n + 4);
  data = zeros(n, n);
  for line = 1:n
    ky = (line - 1 - n / 2) * dk;
    pulse = struct('tp', [seq.wait(1), seq.tpre, seq.wait(2), seq.tpre, seq.dwell * ones(1, n)], ...
                   'RFamp', z, 'RFphase', z, ...
                   'Gx', [0, 0, 0, -n / 2 * dk / seq.tpre, dk / seq.dwell * ones(1, n)], ...
                   'Gy', [0, ky / seq.tpre, zeros(1, n + 2)], 'Gz', z);
    [~, signal] = RecordEnsemble(spins, pulse, options{:});
    data(line, :) = signal(4 + (1:n));
  end
end

function image = reconstruct(data)
  % Sample n/2 + 1 of each axis is k = 0, pixel n/2 + 1 is r = 0.
  image = fftshift(ifft2(ifftshift(data)));
end

function c = centroid(image, pixels)
  % The centroid of |image|^2, m: for an object well inside the field of
  % view and band-limited, it moves with the object by any fraction of a
  % pixel.
  w = abs(image) .^ 2;
  [X, Y] = meshgrid(pixels, pixels);
  c = [sum(X(:) .* w(:)), sum(Y(:) .* w(:))] / sum(w(:));
end

function e = misfit(a, b)
  % The difference of two images after the best common phase, against b.
  c = sum(conj(b(:)) .* a(:)) / sum(abs(b(:)) .^ 2);
  e = norm(a(:) - b(:) * c / abs(c)) / norm(b(:));
end

% The object: spins a pixel/2 apart within 28 mm of the centre, M0 two
% Gaussian blobs (of 4 and 3 mm), starting transverse, no relaxation.
h = px / 2;
[x, y] = meshgrid(-seq.fov / 2 + h / 2:h:seq.fov / 2);
keep = hypot(x(:), y(:)) < 0.028;
r = [x(keep), y(keep), 0 * x(keep)];
blob = @(c, s) exp(-sum(bsxfun(@minus, r(:, 1:2), c) .^ 2, 2) / (2 * s ^ 2));
M0 = blob([-0.004 0.003], 0.004) + 0.6 * blob([0.008 -0.006], 0.003);
spins = SpinTable('r', r, 'M', [M0, 0 * M0, 0 * M0], 'M0', M0);

pixels = ((0:n-1) - n / 2) * px;
[KX, KY] = meshgrid(((0:n-1) - n / 2) * dk);
still = acquire(spins, seq, {});
shifted = @(d) reconstruct(still .* exp(-2i * pi * (KX * d(1) + KY * d(2))));
stillImage = reconstruct(still);
c0 = centroid(stillImage, pixels);
% Right way round and in place: near the spins' own centroid of M0^2.
expected = sum(bsxfun(@times, r(:, 1:2), M0 .^ 2), 1) / sum(M0 .^ 2);
assert(all(abs(c0 - expected) < 0.1 * px), 'still object: centroid at (%g, %g) mm, not (%g, %g)', ...
       1e3 * c0, 1e3 * expected);

% 'Motion': carried 1.7 pixels along x and -0.6 along y in the first 1.5 ms,
% held there through the encoding: the still image shifted by hand, to
% rounding.
d = [1.7 -0.6] * px;
motion = struct('t', [0 1.5e-3], 'd', [0 d(1); 0 d(2); 0 0]);
carried = reconstruct(acquire(spins, seq, {'Motion', motion}));
e = misfit(carried, shifted(d));
assert(e < 1e-9, 'Motion held: the image differs from the still one shifted by hand by %.2e', e);
shift = centroid(carried, pixels) - c0;
assert(all(abs(shift - d) < 0.005 * px), ...
       'Motion held: the image moved by (%.4f, %.4f) mm, the object (%.4f, %.4f) mm', 1e3 * shift, 1e3 * d);

% 'Motion' along d = u*t through the whole acquisition: 0.8 m/s along the
% readout, -0.3 m/s along the phase encode.
u = [0.8 -0.3 0];
T = sum(seq.wait) + 2 * seq.tpre + n * seq.dwell;
motion = struct('t', [0 T], 'd', [0 u(1) * T; 0 u(2) * T; 0 0]);
travelling = reconstruct(acquire(spins, seq, {'Motion', motion}));
d = [u(1) * tE, u(2) * tPE];
shift = centroid(travelling, pixels) - c0;
assert(all(abs(shift - d) < 0.02 * px), ...
       'Motion along u*t: the image moved by (%.4f, %.4f) mm, the object (%.4f, %.4f) mm at encoding', ...
       1e3 * shift, 1e3 * d);
% Along y the object has travelled u(2)*(tE - tPE) further by the echo,
% half a pixel and more: not where the image puts it.
assert(abs(u(2) * (tE - tPE)) > 0.5 * px);
% Beyond the shift, the readout's quadratic phase 2*pi*ux*Gx*(t - tE)^2/2,
% under 0.02 rad where the blobs' spectrum is not negligible.
e = misfit(travelling, shifted(d));
assert(e < 0.01, 'Motion along u*t: the image differs from the still one shifted by hand by %.2e', e);

% Spins of their own velocity v = u, the object still: the same motion,
% the same image (each step takes a spin at its place in the step's middle,
% which is the mean over the step of a linear path, as 'Motion' takes d).
moving = reconstruct(acquire(SpinTable('r', r, 'M', [M0, 0 * M0, 0 * M0], 'M0', M0, ...
                                       'v', repmat(u, numel(M0), 1)), seq, {}));
e = misfit(moving, travelling);
assert(e < 1e-9, 'velocity u against ''Motion'' along u*t: the images differ by %.2e', e);
