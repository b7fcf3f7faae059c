% Slice-selective excitation: a Hann-windowed sinc pulse under a slice
% gradient, followed by a refocusing lobe, over a line of spins along z.
% Prints the transverse magnetisation |Mxy| and Mz against position.

T = 2e-3;            % pulse duration, s
Nrf = 200;           % RF steps
tbw = 4;             % time-bandwidth product
thickness = 5;       % slice thickness, mm
flip = pi / 2;       % flip angle, rad

% sin(pi x)/(pi x), 1 at x = 0
sinc_ = @(x) (x == 0) + sin(pi * x) ./ (pi * x + (x == 0));

dt = T / Nrf;
t = ((0:Nrf-1) + 0.5) * dt - T / 2;
shape = sinc_(tbw * t / T) .* (0.5 + 0.5 * cos(2 * pi * t / T));
% A field of b Hz turns by 2*pi*b*dt per step: scale the area to the flip.
RFamp = shape * flip / (2 * pi * sum(shape) * dt);
G = tbw / T / thickness;                 % Hz per mm across the slice

% The refocusing lobe: -G for half the pulse length undoes the dephasing.
Nref = Nrf / 2;
pulse.tp = (Nrf + Nref) * dt;
pulse.RFamp = [RFamp, zeros(1, Nref)];
pulse.RFphase = zeros(1, Nrf + Nref);
pulse.Gx = zeros(1, Nrf + Nref);
pulse.Gy = zeros(1, Nrf + Nref);
pulse.Gz = [G * ones(1, Nrf), -G * ones(1, Nref)];

z = linspace(-10, 10, 401);
spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', 1.0, 'T2', 0.1, ...
              'M0', 1, 'B1', 1, 'B0', 0, 'RS', 1);
spins = repmat(spin, 1, numel(z));
for k = 1:numel(z)
  spins(k).r = [0 0 z(k)];
end

out = SimEnsemble(spins, pulse);
M = reshape([out.M], 3, []);
Mxy = abs(M(1, :) + 1i * M(2, :));

printf('Slice profile: %g mm slice, %g degree sinc (TBW %g), %d spins\n', ...
       thickness, flip * 180 / pi, tbw, numel(z));
printf('   z/mm    |Mxy|      Mz\n');
for k = 1:20:numel(z)
  printf('%7.1f  %7.4f  %7.4f\n', z(k), Mxy(k), M(3, k));
end
