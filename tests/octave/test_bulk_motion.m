% 'Motion' on every ensemble function and recorder: a held translation or
% rotation equals moving every spin by hand; a moving spin's signal follows
% its closed-form phase; every thread count gives the same bits; bad motions
% are refused with the reason, naming the argument and the field.

N = 120;
k = 1:N;
rf = 400 * sin(pi * k / N) .* (k < 70);
pulse = make_pulse(3e-3, rf, 0.3 * sin(k / 9), 900 * sin(k / 17), -600 * cos(k / 23), ...
                   300 + 0 * k);
second = pulse;
second.RFamp = 250 * cos(pi * k / N) .* (k > 30);
spins = repmat(make_spin('T1', 0.6, 'T2', 0.05, 'B1', [1, 0.8 * exp(0.3i)]), 1, 11);
for i = 1:numel(spins)
  spins(i).r = [0.004 * i, -0.003 * (i - 5), 0.002 * mod(i, 4)];
  spins(i).cs = 7 * i;
  spins(i).M = [0.1 * i, 0, 1] / norm([0.1 * i, 0, 1]);
end

% Spins enough for several chunks, for the thread counts.
many = repmat(spins, 1, 400);
far = num2cell(bsxfun(@times, [0.01; -0.004; 0.002], linspace(-1, 1, numel(many)))', 2);
[many.r] = far{:};

flat = @(out) reshape([out.M], 1, []);
rf2 = second.RFamp;
runs = {
  'SimEnsemble',           @(s, p, varargin) flat(SimEnsemble(s, p, varargin{:}))
  'SimEnsembleComplex',    @(s, p, varargin) flat(SimEnsembleComplex(s, p, varargin{:}))
  'SimEnsembleIdeal',      @(s, p, varargin) flat(SimEnsembleIdeal(s, p, varargin{:}))
  'SimEnsembleMultiTx',    @(s, p, varargin) flat(SimEnsembleMultiTx(s, ...
                              [p, setfield(p, 'RFamp', rf2)], varargin{:}))
  'RecordEnsemble',        @(s, p, varargin) [flat(nthargout(1, @RecordEnsemble, s, p, ...
                              varargin{:})), nthargout(2, @RecordEnsemble, s, p, varargin{:})]
  'RecordEnsembleUniform', @(s, p, varargin) [flat(nthargout(1, @RecordEnsembleUniform, s, ...
                              p, 0.5, 0.04, 1, varargin{:})), ...
                             nthargout(2, @RecordEnsembleUniform, s, p, 0.5, 0.04, 1, ...
                              varargin{:})]
  'RecordPrecession',      @(s, p, varargin) [flat(nthargout(1, @RecordPrecession, s, p, ...
                              varargin{:})), ...
                             nthargout(2, @RecordPrecession, s, p, varargin{:}), ...
                             nthargout(3, @RecordPrecession, s, p, varargin{:})]
};

% A turn of 0.8 rad about a slanted axis, and a translation.
n = [1 2 -2] / 3;
K = [0 -n(3) n(2); n(3) 0 -n(1); -n(2) n(1) 0];
R = eye(3) + sin(0.8) * K + (1 - cos(0.8)) * K * K;
d = [0.003; -0.002; 0.001];
moved = spins;
turned = spins;
for i = 1:numel(spins)
  moved(i).r = spins(i).r + d';
  turned(i).r = (R * spins(i).r' + d)';
end
held = struct('t', 0, 'd', d);
turnAlone = struct('t', 0, 'd', [0; 0; 0], 'R', R);
% The gradients turned by hand into the object's frame: R'*G.
G = R' * [pulse.Gx; pulse.Gy; pulse.Gz];
rotated = pulse;
rotated.Gx = G(1, :);
rotated.Gy = G(2, :);
rotated.Gz = G(3, :);
heldTurn = struct('t', [0 1e-3], 'd', [d d], 'R', cat(3, R, R));

% A motion that changes within the pulse, samples inside steps and beyond it.
angles = [0 0.3 -0.2 0.5 0.9];
Rs = zeros(3, 3, 5);
for j = 1:5
  Rs(:, :, j) = eye(3) + sin(angles(j)) * K + (1 - cos(angles(j))) * K * K;
end
varying = struct('t', [-1e-3 0.77e-3 1.51e-3 2.2e-3 5e-3], ...
                 'd', [0 0 0; 0.002 0 -0.001; 0.004 0.001 0; 0.001 0.003 0; 0 0 0.002]', ...
                 'R', Rs);

for f = 1:rows(runs)
  name = runs{f, 1};
  run = runs{f, 2};
  gap = max(abs(run(spins, pulse, 'Motion', held) - run(moved, pulse)));
  assert(gap < 1e-12, '%s: a held translation differs from moved spins by %g', name, gap);
  gap = max(abs(run(spins, pulse, 'Motion', heldTurn) - run(turned, pulse)));
  assert(gap < 1e-12, '%s: a held rotation differs from turned spins by %g', name, gap);
  gap = max(abs(run(spins, pulse, 'Motion', turnAlone) - run(spins, rotated)));
  assert(gap < 1e-12, '%s: a held rotation differs from turned gradients by %g', name, gap);
  one = run(many, pulse, 'Motion', varying);
  assert(isequal(one, run(many, pulse, 'Motion', varying, 'Threads', 3), ...
                 run(many, pulse, 'Motion', varying, 'Threads', 0)), ...
         '%s: the motion changes with the thread count', name);
  assert(max(abs(one - run(many, pulse))) > 1e-3, '%s: the motion changes nothing', name);
  % A motion that never moves: the bits of no motion at all.
  assert(isequal(run(spins, pulse, 'Motion', struct('t', 0, 'd', [0; 0; 0])), ...
                 run(spins, pulse)), '%s: a still motion changes the bits', name);
end

% A spin carried at velocity v from r0 under constant gradients, as d = v*t:
% the signal at the start of step k is exp(-2i*pi*G.(r0*t + v*t^2/2)), t its
% start, for steps of equal and of different lengths.
G = [700 -400 250];
r0 = [0.01 0.02 -0.005];
v = [0.4 -0.1 0.3];
line = struct('t', [0 1], 'd', [0 0 0; v]');
for tp = {2e-3, 2e-3 * (1:40) / sum(1:40)}
  steps = 40;
  p = make_pulse(tp{1}, zeros(1, steps), zeros(1, steps), G(1) * ones(1, steps), ...
                 G(2) * ones(1, steps), G(3) * ones(1, steps));
  dts = tp{1};
  if isscalar(dts)
    dts = repmat(dts / steps, 1, steps);
  end
  t = [0, cumsum(dts)];
  [~, sx, sy] = RecordPrecession(make_spin('r', r0, 'M', [1 0 0]), p, 'Motion', line);
  expected = exp(-2i * pi * (dot(G, r0) * t(1:steps) + dot(G, v) * t(1:steps).^2 / 2));
  assert(max(abs(sx + 1i * sy - expected)) < 1e-12);
  out = SimEnsemble(make_spin('r', r0, 'M', [1 0 0]), p, 'Motion', line);
  final = exp(-2i * pi * (dot(G, r0) * t(end) + dot(G, v) * t(end)^2 / 2));
  assert(abs(out.M(1) + 1i * out.M(2) - final) < 1e-12);
end

% The whole object carried at velocity v (d = v*t) is every spin given that
% velocity, in every function.
v = [0.3 -0.2 0.5];
flowing = spins;
[flowing.v] = deal(v);
carried = struct('t', [0 1], 'd', [0 0 0; v]');
for f = 1:rows(runs)
  gap = max(abs(runs{f, 2}(spins, pulse, 'Motion', carried) - runs{f, 2}(flowing, pulse)));
  assert(gap < 1e-12, '%s: a carried object differs from moving spins by %g', runs{f, 1}, gap);
end

% Bad motions: the reason, and a message naming the argument and the field.
bad = {
  'notStruct',     [1 2 3],                                             'argument 4 (''Motion'')'
  'badShape',      [held, held],                                        'one struct'
  'missingField',  struct('t', 0),                                      'field ''d'''
  'notDouble',     struct('t', single(0), 'd', d),                      'field ''t'''
  'notDouble',     struct('t', 0, 'd', d * 1i),                         'field ''d'''
  'badShape',      struct('t', [0; 1], 'd', [d d]),                     'field ''t'''
  'badShape',      struct('t', [0 1], 'd', d),                          'field ''d'''
  'badShape',      struct('t', [0 1], 'd', [d d], 'R', R),              'field ''R'''
  'notFinite',     struct('t', [0 Inf], 'd', [d d]),                    'sample 2'
  'notFinite',     struct('t', [0 1], 'd', [d, [0; NaN; 0]]),           'sample 2'
  'notIncreasing', struct('t', [0 2 1], 'd', [d d d]),                  'field ''t'''
  'notIncreasing', struct('t', [0 0], 'd', [d d]),                      'sample 2'
  'notRotation',   struct('t', [0 1], 'd', [d d], 'R', cat(3, R, 1.1 * R)), 'sample 2'
  'notRotation',   struct('t', 0, 'd', d, 'R', -R),                     'determinant'
};
for b = 1:rows(bad)
  try
    SimEnsemble(spins, pulse, 'Motion', bad{b, 2});
    error('test:noError', 'case %d (%s) accepted', b, bad{b, 1});
  catch err
    assert(strcmp(err.identifier, ['SimEnsemble:' bad{b, 1}]), 'case %d: %s: %s', b, ...
           err.identifier, err.message);
    assert(~isempty(strfind(err.message, bad{b, 3})), 'case %d: %s', b, err.message);
  end
end
try
  RecordEnsembleUniform(spins, pulse, 0.5, 0.04, 1, 'Motion', struct('t', [1 1], 'd', [d d]));
  error('test:noError', 'accepted');
catch err
  assert(strcmp(err.identifier, 'RecordEnsembleUniform:notIncreasing'), err.message);
  assert(~isempty(strfind(err.message, 'argument 7 (''Motion'')')), err.message);
end
% No R, or an empty one: a motion without a turn.
assert(isequal(SimEnsemble(spins, pulse, 'Motion', held), ...
               SimEnsemble(spins, pulse, 'Motion', setfield(held, 'R', []))));
