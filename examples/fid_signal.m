% The free-induction decay of an ensemble whose spins differ in frequency
% offset and in T2. The offsets follow a Lorentzian line at f0 of half-width
% g (Hz), so the spread alone dephases the signal as exp(-2*pi*g*t); each
% spin decays with its own T2 on top. RecordPrecession records the FID after an
% ideal 90 degree excitation; RecordEnsemble then records the signal while a
% hard 90 degree pulse excites the same spins and on into the FID.

n = 2001;                                % spins
f0 = 80;                                 % centre of the line, Hz
g = 10;                                  % half-width at half-maximum, Hz
u = ((1:n) - 0.5) / n;
cs = f0 + g * tan(pi * (u - 0.5));       % Lorentzian quantiles, Hz
T2 = 0.03 + 0.05 * mod((1:n) * 0.618034, 1);   % 30 to 80 ms, spread over the line
spin = struct('r', [0 0 0], 'M', [0 1 0], 'cs', 0, 'T1', 1, 'T2', 0.05, ...
              'M0', 1, 'B1', 1, 'B0', 0, 'RS', 1);
spins = repmat(spin, 1, n);
for k = 1:n
  spins(k).cs = cs(k);
  spins(k).T2 = T2(k);
end

% The acquisition: N steps with the RF off. RecordPrecession reads only the
% column count of RFamp, and takes each value at the start of a step.
N = 1000;
tacq = 0.1;                              % s
dt = tacq / N;
z = zeros(1, N);
acquisition = struct('tp', tacq, 'RFamp', z, 'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', z);
[~, sx, sy] = RecordPrecession(spins, acquisition);
s = (sx + 1i * sy) / n;
t = (0:N-1) * dt;

% Each spin's Mx + i*My starts at i and precesses as exp(-2i*pi*cs*t - t/T2):
% the sum of these is the signal to rounding, and its envelope is near
% exp(-2*pi*g*t) * mean(exp(-t/T2)).
exact = 1i * sum(exp(-2i * pi * cs(:) * t - t ./ T2(:)), 1) / n;
envelope = exp(-2 * pi * g * t) .* mean(exp(-t ./ T2(:)), 1);
fprintf('FID of %d spins: Lorentzian offsets at %g Hz, half-width %g Hz; T2 from %.0f to %.0f ms\n', ...
       n, f0, g, 1e3 * min(T2), 1e3 * max(T2));
fprintf('largest difference from the sum of closed forms: %.1e\n', max(abs(s - exact)));
fprintf('  t/ms    |s|/n   envelope   phase/rad\n');
for k = [1 101 201 401 601 801]
  fprintf('%6.1f  %7.4f  %8.4f  %9.4f\n', 1e3 * t(k), abs(s(k)), envelope(k), angle(s(k)));
end

% The spectrum: the phase of a spin at +f falls as exp(-2i*pi*f*t), so the
% transform with exp(+2i*pi*f*t) puts it at +f. Halving the first point
% keeps the baseline flat; dividing by i phases the line to absorption, as
% M starts along y; zeros after the FID interpolate the spectrum.
s0 = [s, zeros(1, 7 * N)];
s0(1) = s0(1) / 2;
spectrum = fftshift(ifft(s0)) * numel(s0) * dt / 1i;
freq = ((0:numel(s0)-1) - floor(numel(s0) / 2)) / (numel(s0) * dt);
fig = open_figure();
panel(1, 1, 2, 1);
plot(1e3 * t, real(s), 'b-', 'linewidth', 2);
hold on;
plot(1e3 * t, imag(s), 'r-', 'linewidth', 2);
plot(1e3 * t, abs(s), 'k-', 'linewidth', 3);
plot(1e3 * t, envelope, '--', 'color', [1 0.6 0], 'linewidth', 2);
hold off;
axis([0 60 -1 1]);
xlabel('time / ms');
ylabel('signal / (n M0)');
legend('real', 'imaginary', 'magnitude', ...
       'e^{-2\pi g t} mean(e^{-t/T_2}), the envelope', 'location', 'northeast');
title(sprintf('FID of %d spins: Lorentzian line at %g Hz, half-width g = %g Hz; T_2 30 to 80 ms', ...
              n, f0, g));
grid on;
panel(2, 1, 2, 1);
plot(freq, real(spectrum), 'b-', 'linewidth', 2);
axis([f0 - 150, f0 + 150]);
xlabel('frequency / Hz');
ylabel('absorption');
title(sprintf('Its spectrum: a line at %g Hz, a little wider than 2g = %g Hz by the T_2 decay', ...
              f0, 2 * g));
grid on;
save_figure(fig, 'fid_signal-precession');

% The signal during the RF: the spins start along +z, a hard 90 degree pulse
% (250 Hz for 1 ms along x) tips them to +y, then the RF is off. RecordEnsemble
% takes each value before its step, so signal(1) is the initial sum (0) and
% value k is the state at (k-1)*dt.
Nrf = 100;
Nfree = 900;
dt2 = 1e-3 / Nrf;
Ntot = Nrf + Nfree;
[spins.M] = deal([0 0 1]);
z = zeros(1, Ntot);
excitation = struct('tp', Ntot * dt2, 'RFamp', [250 * ones(1, Nrf), zeros(1, Nfree)], ...
                    'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', z);
[after, signal] = RecordEnsemble(spins, excitation);
signal = signal / n;
t2 = (0:Ntot-1) * dt2;

% After the pulse the spins precess freely: RecordPrecession, started from
% where the pulse left them, must record the same signal from then on.
z = zeros(1, Nrf);
excited = SimEnsemble(spins, struct('tp', Nrf * dt2, 'RFamp', 250 * ones(1, Nrf), ...
                                    'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', z));
z = zeros(1, Nfree);
[~, fx, fy] = RecordPrecession(excited, struct('tp', Nfree * dt2, 'RFamp', z, ...
                                               'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', z));
fprintf('\nSignal during a hard 90 degree pulse, then free precession (RecordEnsemble)\n');
fprintf('  t/ms   real/n   imag/n\n');
for k = [1 26 51 76 101 301 601 1000]
  fprintf('%6.2f  %7.4f  %7.4f\n', 1e3 * t2(k), real(signal(k)), imag(signal(k)));
end
fprintf('after the pulse, RecordEnsemble and RecordPrecession differ by at most %.1e\n', ...
       max(abs(signal(Nrf+1:end) - (fx + 1i * fy) / n)));

fig = open_figure();
plot(1e3 * t2, real(signal), 'b-', 'linewidth', 2);
hold on;
plot(1e3 * t2, imag(signal), 'r-', 'linewidth', 2);
plot(1e3 * t2, abs(signal), 'k-', 'linewidth', 3);
plot([1 1], [-1.05 1.05], 'k:', 'linewidth', 2);
text(0.1, 1.0, 'RF on', 'fontsize', 12);
text(1.2, 1.0, 'RF off: FID', 'fontsize', 12);
hold off;
axis([0 1e3 * Ntot * dt2 -1.05 1.1]);
xlabel('time / ms');
ylabel('signal / (n M0)');
legend('real', 'imaginary', 'magnitude', 'location', 'southwest');
title('Signal during a 1 ms hard 90 degree pulse and after it, RecordEnsemble');
grid on;
save_figure(fig, 'fid_signal-rf');
