function varargout = CoilSensitivities(varargin)
% Receive sensitivities of a ring of circular loop coils at given positions.
%
%   S = CoilSensitivities(r, C)
%   S = CoilSensitivities(r, C, 'option', value, ...)
%
%   The complex receive sensitivity of each of C circular loops spaced
%   evenly on a ring around the object, at each position: what a coil's
%   signal weights each spin's Mx + i*My by (the 'Receive' rows of the
%   recorders, one row per coil, one column per spin).
%
%   Each loop's field per unit current is that of Biot and Savart for a
%   circular loop of wire, in closed form (Simpson JC et al., Simple
%   analytic expressions for the magnetic field of a circular current loop,
%   NASA/TM-2013-217919; complete elliptic integrals by ellipke):
%     alpha^2 = a^2 + rho^2 + z^2 - 2*a*rho,  beta^2 = a^2 + rho^2 + z^2 + 2*a*rho,
%     m = 1 - alpha^2/beta^2,  [K, E] = ellipke(m),
%     B_rho = mu0*I*z/(2*pi*alpha^2*beta*rho) * ((a^2 + rho^2 + z^2)*E - alpha^2*K)
%     B_z   = mu0*I/(2*pi*alpha^2*beta) * ((a^2 - rho^2 - z^2)*E + alpha^2*K)
%   in the loop's own frame (its axis z, rho the distance from that axis).
%   On the axis this is mu0*I*a^2/(2*(a^2 + z^2)^(3/2)). By reciprocity
%   (Hoult DI, The principle of reciprocity in signal strength
%   calculations, Concepts Magn Reson 2000;12:173-187) the signal of a coil
%   is the flux of M through it, Re((Bx - i*By)*(Mx + i*My)) for the
%   toolbox's sense of precession, so the complex sensitivity is
%   Bx - i*By (B1 minus), of the loop's field at the spin.
%
%   Loop c (c = 1 .. C) has its centre at Radius*(cos w, sin w, 0), w =
%   2*pi*(c-1)/C, its axis along that radius (the current turning right-
%   handed about the outward radius), all in the plane of the ring; 'Axis'
%   turns the ring to lie around x or y instead. The sensitivities are
%   normalised so that at the ring's centre the loops' fields have a root
%   sum of squares of 1, whatever the positions asked for: for a ring
%   around z, whose fields there lie across B0, sqrt(sum over c of
%   |S(c)|^2) = 1; around x or y, only the parts of the fields across z
%   (B0) make a sensitivity, so the sum is less.
%
%   Input
%     r   positions, N x 3 (x, y, z in m), e.g. SpinTable(table, 'r')
%     C   the number of coils, a whole number of 1 or more
%     option, value  pairs, any of
%           'Radius'      radius of the ring of loop centres, m (default 0.15)
%           'LoopRadius'  radius of each loop, m (default 0.9*Radius*
%                         min(sin(pi/C), 1/2): neighbours nearly touch)
%           'Axis'        the ring around 'x', 'y' or 'z' (default 'z')
%
%   Output
%     S   the sensitivities, C x N complex (coil by spin)
%
%   Errors carry identifiers CoilSensitivities:<reason>: nargin, nargout,
%   outOfMemory (C x N sensitivities larger than memory), badPositions (r
%   not a real finite N x 3 matrix), badCount (C not a whole number of 1 or
%   more), badOption (an option not listed, or a value out of its range;
%   the message names it), onWire (a position on a loop's wire, where the
%   field has no value).
%
%   Example: eight coils around a Shepp-Logan head, the coils' images
%     [table, info] = Phantom('shepp-logan', 64);
%     S = CoilSensitivities(SpinTable(table, 'r'), 8);
%     size(S)                         % 8 x the spins of the head
%     abs(S(1, 1:5))                  % coil 1, on +x
%
%   See also Phantom, RecordEnsemble, SpinTable.
  if nargout > 1
    error('CoilSensitivities:nargout', 'CoilSensitivities: gives 1 result, %d requested', nargout);
  end
  try
    varargout = {sensitivities(varargin{:})};
  catch err
    if strncmp(err.identifier, 'CoilSensitivities:', 18)
      rethrow(err);
    end
    memory = {'Octave:bad-alloc', 'MATLAB:nomem', 'MATLAB:array:SizeLimitExceeded', 'MATLAB:pmaxsize'};
    if any(strcmp(err.identifier, memory)) || ...
       (isempty(err.identifier) && (~isempty(strfind(err.message, 'out of memory')) || ...
                                    ~isempty(strfind(err.message, 'invalid range'))))
      error('CoilSensitivities:outOfMemory', 'CoilSensitivities: the sensitivities do not fit into memory');
    end
    error('CoilSensitivities:internal', 'CoilSensitivities: internal error (%s); please report it with the call', ...
          err.message);
  end
end

function S = sensitivities(r, C, varargin)
  if nargin < 2
    error('CoilSensitivities:nargin', 'CoilSensitivities: at least 2 arguments are needed (r, C), %d given', nargin);
  end
  if ~isnumeric(r) || ~isreal(r) || issparse(r) || ndims(r) ~= 2 || size(r, 2) ~= 3 || any(~isfinite(r(:)))
    error('CoilSensitivities:badPositions', ['CoilSensitivities: argument 1 (r) must be a real finite ' ...
          'N x 3 matrix of positions (m); it is %s'], size_text(r));
  end
  if ~isnumeric(C) || ~isreal(C) || numel(C) ~= 1 || ~isfinite(C) || C < 1 || C ~= round(C)
    error('CoilSensitivities:badCount', 'CoilSensitivities: argument 2 (C) must be a whole number of 1 or more');
  end
  C = double(C);
  [R, a, axis] = coil_options(varargin, C);
  % The ring's frame: the ring around its own z.
  order = [1 2 3];
  if axis == 'x'
    order = [2 3 1];
  elseif axis == 'y'
    order = [3 1 2];
  end
  p = double(r(:, order));
  centre = coil_field(zeros(1, 3), R, a, 0);
  scale = 1 / (sqrt(C) * abs(centre(1) - 1i * centre(2)));
  S = complex(zeros(C, size(p, 1)));
  for c = 1:C
    B = zeros(size(p));
    B(:, order) = coil_field(p, R, a, 2 * pi * (c - 1) / C);
    S(c, :) = scale * (B(:, 1) - 1i * B(:, 2)).';
  end
end

function [R, a, axis] = coil_options(args, C)
  R = 0.15;
  a = [];
  axis = 'z';
  if mod(numel(args), 2) ~= 0
    error('CoilSensitivities:nargin', ['CoilSensitivities: the options come in pairs of a name and a ' ...
          'value; %d arguments after C'], numel(args));
  end
  names = {'Radius', 'LoopRadius', 'Axis'};
  for k = 1:2:numel(args)
    name = args{k};
    v = args{k + 1};
    if ~ischar(name) || size(name, 1) ~= 1 || ~any(strcmp(names, name))
      error('CoilSensitivities:badOption', 'CoilSensitivities: argument %d is not an option; the options are %s', ...
            k + 2, strjoin(names, ', '));
    end
    if strcmp(name, 'Axis')
      if ~ischar(v) || ~any(strcmp(v, {'x', 'y', 'z'}))
        error('CoilSensitivities:badOption', 'CoilSensitivities: option ''Axis'' must be ''x'', ''y'' or ''z''');
      end
      axis = v;
    elseif ~isnumeric(v) || ~isreal(v) || numel(v) ~= 1 || ~isfinite(v) || v <= 0
      error('CoilSensitivities:badOption', 'CoilSensitivities: option ''%s'' must be one value of more than 0 (m)', name);
    elseif strcmp(name, 'Radius')
      R = double(v);
    else
      a = double(v);
    end
  end
  if isempty(a)
    a = 0.9 * R * min(sin(pi / C), 0.5);
  end
end

function B = coil_field(p, R, a, w)
  % The field per unit current (units of mu0*I/m dropped) of the loop of
  % radius a centred at R*(cos w, sin w, 0) whose axis is that radius.
  n = [cos(w), sin(w), 0];
  t = [-sin(w), cos(w), 0];
  d = bsxfun(@minus, p, R * n);
  z = d * n.';                       % along the loop's axis
  along = d * t.';
  up = d(:, 3);
  rho = sqrt(along .^ 2 + up .^ 2);
  s2 = a ^ 2 + rho .^ 2 + z .^ 2;
  alpha2 = max(s2 - 2 * a * rho, 0);
  beta = sqrt(s2 + 2 * a * rho);
  if any(alpha2 == 0)
    error('CoilSensitivities:onWire', 'CoilSensitivities: position %d lies on the wire of a loop', ...
          find(alpha2 == 0, 1));
  end
  [K, E] = ellipke(min(1 - alpha2 ./ beta .^ 2, 1));
  Bz = ((a ^ 2 - rho .^ 2 - z .^ 2) .* E + alpha2 .* K) ./ (2 * pi * alpha2 .* beta);
  Brho = z .* (s2 .* E - alpha2 .* K) ./ (2 * pi * alpha2 .* beta .* max(rho, realmin));
  % B_rho grows as rho from 0 on the axis, where the bracket above is
  % rounding: within a hundred-millionth of a loop radius it is 0.
  Brho(rho < 1e-8 * a) = 0;
  % Back to x, y, z: B_rho along the unit vector of (along, up) in the
  % plane of the loop.
  u = [along, up] ./ max(rho, realmin);
  B = Bz * n + (Brho .* u(:, 1)) * t + (Brho .* u(:, 2)) * [0 0 1];
end

function text = size_text(v)
  text = sprintf('%dx', size(v));
  text = ['a ' text(1:end-1) ' ' class(v)];
  if isnumeric(v) && ~isreal(v)
    text = [text ' (complex)'];
  end
end

%!test
%! % On a loop's axis: the closed form mu0*I*a^2/(2*(a^2 + z^2)^(3/2)),
%! % along the axis (the sensitivity's phase that of the axis' direction).
%! R = 0.15;
%! a = 0.05;
%! s = (0:0.02:0.3)';
%! on = [R - s, 0 * s, 0 * s];               % from coil 1 (on +x) inwards
%! S = CoilSensitivities(on, 1, 'Radius', R, 'LoopRadius', a);
%! B = a ^ 2 ./ (2 * (a ^ 2 + s .^ 2) .^ 1.5);
%! centre = a ^ 2 / (2 * (a ^ 2 + R ^ 2) ^ 1.5);   % the normalisation
%! assert(real(S(:)) * centre, B, 1e-12 * B(1));
%! assert(imag(S(:)), 0 * s, 1e-12);
%!test
%! % Off the axis, against Biot-Savart summed over 4000 pieces of wire,
%! % for loops of each place on a ring of five, around each axis.
%! R = 0.12;
%! a = 0.04;
%! p = [0.03 -0.02 0.01; -0.05 0.07 -0.03; 0.1 0.01 0.05; 0 0 0; 0.02 0.1 -0.04];
%! w = linspace(0, 2 * pi, 4001)';
%! for axis = 'xyz'
%!   S = CoilSensitivities(p, 5, 'Radius', R, 'LoopRadius', a, 'Axis', axis);
%!   order = find('xyz' == axis);
%!   for c = 1:5
%!     v = 2 * pi * (c - 1) / 5;
%!     n = [cos(v) sin(v) 0];
%!     t = [-sin(v) cos(v) 0];
%!     wire = R * n + a * (cos(w) * t + sin(w) * [0 0 1]);   % right-handed about n
%!     B = zeros(size(p));
%!     frame = mod(order + [0 1 2], 3) + 1;                 % ring axis last
%!     q = p(:, frame);
%!     for k = 1:4000
%!       dl = wire(k + 1, :) - wire(k, :);
%!       d = bsxfun(@minus, q, (wire(k + 1, :) + wire(k, :)) / 2);
%!       B = B + cross(repmat(dl, size(q, 1), 1), d, 2) ./ repmat(sum(d .^ 2, 2) .^ 1.5, 1, 3);
%!     end
%!     B(:, frame) = B / (4 * pi);
%!     centre = a ^ 2 / (2 * (a ^ 2 + R ^ 2) ^ 1.5);      % |B| at the ring's centre
%!     expected = (B(:, 1) - 1i * B(:, 2)).' / (sqrt(5) * centre);
%!     assert(S(c, :), expected, 1e-5 * max(abs(expected)));
%!   end
%! end
%!test
%! % Normalised: the root sum of squares is 1 at the centre; the coils see
%! % their own side; the same ring turned about its axis permutes them.
%! S = CoilSensitivities([0 0 0; 0.1 0 0; 0 0.1 0], 4);
%! assert(norm(S(:, 1)), 1, 1e-12);
%! assert(abs(S(1, 2)) > 3 * abs(S(3, 2)));
%! assert(abs(S(2, 3)) > 3 * abs(S(4, 3)));
%! assert(abs(S(:, 3)), abs(S([4 1 2 3], 2)), 1e-12);
%!error id=CoilSensitivities:nargin CoilSensitivities([0 0 0])
%!error id=CoilSensitivities:badPositions CoilSensitivities([0 0], 8)
%!error id=CoilSensitivities:badPositions CoilSensitivities([0 0 NaN], 8)
%!error id=CoilSensitivities:badCount CoilSensitivities([0 0 0], 0)
%!error id=CoilSensitivities:badCount CoilSensitivities([0 0 0], 2.5)
%!error id=CoilSensitivities:badOption CoilSensitivities([0 0 0], 8, 'Radius', -1)
%!error id=CoilSensitivities:badOption CoilSensitivities([0 0 0], 8, 'Axis', 'w')
%!error id=CoilSensitivities:badOption CoilSensitivities([0 0 0], 8, 'radius', 1)
%!error id=CoilSensitivities:onWire CoilSensitivities([0.15 0.05 0], 1, 'LoopRadius', 0.05)
