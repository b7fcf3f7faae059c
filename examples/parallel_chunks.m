% One large ensemble as a spin table, carried three ways: by one call on every
% core of this machine ('Threads'), in chunks on local worker processes, and
% in chunks on several machines. The spins of one call are independent of
% one another, so a table can be cut into chunks of columns anywhere, the
% chunks simulated apart and joined again: the result equals one call on the
% whole table exactly.
%
% Local workers come from Octave's parallel package (parcellfun) or from
% MATLAB's parfor; without either, the chunks run one after another. For
% several machines, list them before running this script, each running
% Octave's pserver with the toolbox on its path (at the same folder as here,
% e.g. on a shared file system):
%   machines = {'node1', 'node2'};
% and, for servers started without TLS, connectOptions = struct('use_tls', false).
% MATLAB runs the same parfor loop on a cluster once its pool is one
% (parpool('myCluster')).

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

% The spins as a spin table: one column per spin, the rows the fields of a
% spin record in their positional order, r (3 rows), M (3), cs, T1, T2, M0,
% B1, B0, RS. A table is cheap to build, to cut and to send to another
% process; a struct array of as many elements is not.
z = linspace(-10, 10, 401);              % mm
f = linspace(-2000, 2000, 201);          % Hz
[Z, F] = ndgrid(z, f);
n = numel(Z);
o = ones(1, n);
spinTable = [0 * o; 0 * o; Z(:)'; 0 * o; 0 * o; o; F(:)'; o; 0.1 * o; o; o; 0 * o; o];

% One call on the calling thread, to compare with, and one on every core.
tic;
whole = SimEnsemble(spinTable, pulse);
tOne = toc;
tic;
threaded = SimEnsemble(spinTable, pulse, 'Threads', 0);
tThreads = toc;

% Local workers.
K = 12;   % a few chunks per worker, so that a slow one does not hold the others up
isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
haveParallel = isOctave && ~isempty(pkg('list', 'parallel'));   % Octave only
if haveParallel
  pkg('load', 'parallel');                % Octave only
  workers = min(nproc(), K);              % Octave only
  how = sprintf('parcellfun on %d workers', workers);
elseif ~isOctave && license('test', 'Distrib_Computing_Toolbox') && ~isempty(ver('parallel'))
  how = 'parfor';
else
  how = 'a plain loop';
end
% Chunks of consecutive columns, about equal in size.
edges = round(linspace(0, n, K + 1));
chunks = cell(1, K);
for k = 1:K
  chunks{k} = spinTable(:, edges(k)+1:edges(k+1));
end
tic;
if haveParallel
  parts = parcellfun(workers, @(c) SimEnsemble(c, pulse), chunks, ...   % Octave only
                     'UniformOutput', false, 'VerboseLevel', 0);
else
  parts = cell(1, K);
  parfor k = 1:K
    parts{k} = SimEnsemble(chunks{k}, pulse);
  end
end
local = [parts{:}];
tLocal = toc;

% Several machines, where listed: the chunks go out through netcellfun, each
% server runs them on its own cores, and the tables come back to be joined.
if ~exist('machines', 'var')
  machines = {};
end
if ~exist('connectOptions', 'var')
  connectOptions = struct();
end
remote = [];
if ~isempty(machines) && haveParallel
  sockets = pconnect(machines, connectOptions);   % Octave only
  reval(sprintf('addpath(''%s'');', fileparts(which('SimEnsemble'))), sockets(2:end));   % Octave only
  tic;
  parts = netcellfun(sockets, @SimEnsemble, chunks, repmat({pulse}, 1, K), ...   % Octave only
                     'UniformOutput', false, 'VerboseLevel', 0);
  remote = [parts{:}];
  tRemote = toc;
  sclose(sockets);   % Octave only
end

fprintf('%d spins x %d steps: one call %.2f s; on every core %.2f s; %d chunks through %s %.2f s\n', ...
        n, numel(pulse.RFamp), tOne, tThreads, K, how, tLocal);
same = isequal(threaded, whole) && isequal(local, whole);
if ~isempty(remote)
  fprintf('%d chunks on %d machines: %.2f s\n', K, numel(machines), tRemote);
  same = same && isequal(remote, whole);
end
fprintf('every way gives the table of one call: %s\n', mat2str(same));
if ~same
  error('parallel_chunks:mismatch', 'the joined chunks differ from one call');
end

% |Mxy| over the plane; the dashed lines are where one chunk ends and the
% next begins (chunks run down the offset axis, z fastest).
Mxy = reshape(abs(local(4, :) + 1i * local(5, :)), size(Z));
fig = open_figure();
imagesc(z, f, Mxy');
axis xy;
cb = colorbar();
ylabel(cb, '|Mxy| / M0');
hold on;
for k = 2:K
  plot(z([1 end]), f(ceil(edges(k) / numel(z))) * [1 1], 'w--');
end
hold off;
xlabel('position z / mm');
ylabel('frequency offset cs / Hz');
title(sprintf('|Mxy| over position and offset, joined from %d chunks (dashed: chunk borders)', K));
save_figure(fig, 'parallel_chunks');
