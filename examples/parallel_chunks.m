% One large spin array, split into chunks that run on several workers. The
% spins of one call are independent of one another, so a spin array can be
% cut anywhere, the pieces simulated separately, and the results put back
% together: they equal one call on the whole array exactly.
%
% Workers come from Octave's parallel package (parcellfun) or from MATLAB's
% parfor; without either, the chunks run one after another in a plain loop.

% A windowed-sinc excitation as in slice_profile.m, over a plane of spins:
% position along the slice gradient against frequency offset.
T = 2e-3; Nrf = 200; tbw = 4; thickness = 5; flip = pi / 2;
dt = T / Nrf;
t = ((0:Nrf-1) + 0.5) * dt - T / 2;
x = tbw * t / T;
shape = (sin(pi * x) + (x == 0)) ./ (pi * x + (x == 0)) .* (0.5 + 0.5 * cos(2 * pi * t / T));
RFamp = shape * flip / (2 * pi * sum(shape) * dt);
G = tbw / T / thickness;
Nref = Nrf / 2;
pulse = struct('tp', (Nrf + Nref) * dt, 'RFamp', [RFamp, zeros(1, Nref)], ...
               'RFphase', zeros(1, Nrf + Nref), 'Gx', zeros(1, Nrf + Nref), ...
               'Gy', zeros(1, Nrf + Nref), 'Gz', [G * ones(1, Nrf), -G * ones(1, Nref)]);

% The spins as a numeric table, one row each (x y z Mx My Mz cs T1 T2 M0
% B1 B0 RS): a table is cheap to cut and to hand to another process, a
% struct array of many elements is not.
z = linspace(-10, 10, 401);              % mm
f = linspace(-2000, 2000, 101);          % Hz
[Z, F] = ndgrid(z, f);
n = numel(Z);
o = ones(n, 1);
spinTable = [0 * o, 0 * o, Z(:), 0 * o, 0 * o, o, F(:), 1 * o, 0.1 * o, o, o, 0 * o, o];

% One call on the whole array, to compare with.
spins = spin_array(spinTable);
tic;
whole = SimEnsemble(spins, pulse);
tWhole = toc;

% The chunks, and which workers there are for them.
K = 12;   % a few per worker on a small machine
if exist('OCTAVE_VERSION', 'builtin')
  workers = min(nproc(), K);
  useParcellfun = ~isempty(pkg('list', 'parallel'));
  if useParcellfun
    pkg('load', 'parallel');
    how = sprintf('parcellfun on %d workers', workers);
  else
    how = 'a plain loop (no parallel package)';
  end
else
  useParcellfun = false;
  if license('test', 'Distrib_Computing_Toolbox') && ~isempty(ver('parallel'))
    how = 'parfor';
  else
    how = 'a plain loop (parfor without a pool)';
  end
end

% Chunks of consecutive rows, about equal in size; more chunks than workers
% (where there are few) so that a slow one does not hold the others up.
% Each worker builds its own spin structs and sends back only the
% magnetisation.
edges = round(linspace(0, n, K + 1));
simulate = @simulate_rows;   % a handle made here reaches the private helper
tic;
if useParcellfun
  parts = parcellfun(workers, @(k) simulate(spinTable(edges(k)+1:edges(k+1), :), pulse), ...
                     num2cell(1:K), 'UniformOutput', false, 'VerboseLevel', 0);
else
  parts = cell(1, K);
  parfor k = 1:K
    parts{k} = simulate(spinTable(edges(k)+1:edges(k+1), :), pulse);
  end
end
M = [parts{:}];
tChunks = toc;

% The joined spin array: the input with each spin's final M. Its M are
% compared as numbers (isequal on a struct array this large is slow), and
% every other field is the input's, as in the result of one call.
joined = spins;
final = num2cell(M', 2);
[joined.M] = deal(final{:});
same = isequal(reshape([joined.M], 3, []), reshape([whole.M], 3, []));
fprintf('%d spins, %d steps: one call %.2f s; %d chunks through %s %.2f s\n', ...
        n, numel(pulse.RFamp), tWhole, K, how, tChunks);
fprintf('chunked result equals one call on the whole array: %s\n', mat2str(same));
if ~same
  error('parallel_chunks:mismatch', 'the joined chunks differ from one call');
end

% |Mxy| over the plane; the dashed lines are where one chunk ends and the
% next begins (chunks run down the offset axis, z fastest).
Mxy = reshape(abs(M(1, :) + 1i * M(2, :)), size(Z));
fig = open_figure();
imagesc(z, f, Mxy');
axis xy;
bar = colorbar();
ylabel(bar, '|Mxy| / M0');
hold on;
for k = 2:K
  plot(z([1 end]), f(ceil(edges(k) / numel(z))) * [1 1], 'w--');
end
hold off;
xlabel('position z / mm');
ylabel('frequency offset cs / Hz');
title(sprintf('|Mxy| over position and offset, joined from %d chunks (dashed: chunk borders)', K));
save_figure(fig, 'parallel_chunks');
