% The examples of moving spins end to end, held to what they show. Phase
% contrast: every spin's phase difference gives its velocity to rounding,
% the velocity map follows the parabola inside the artery, and the flow
% through each vessel is its integral. Diffusion: the echo of each tissue
% follows exp(-b*D) within its statistical error, and the b-value of the
% steps is the closed form's.

setenv('TOOLBOX_FIGURE_DIR', tempname());
mkdir(getenv('TOOLBOX_FIGURE_DIR'));
warning('off', 'Octave:gnuplot-graphics');
graphics_toolkit('gnuplot');
here = pwd();
cd(getenv('TOOLBOX_EXAMPLES_DIR'));
unwind_protect
  evalc('flow_phase_contrast');
  flow = struct('vSpin', vSpin, 'vz', vz, 'vImage', vImage, 'truePixel', truePixel, ...
                'core', core, 'flowArtery', flowArtery, 'flowVein', flowVein, ...
                'artery', artery, 'vein', vein);
  close all;
  evalc('diffusion_spin_echo');
unwind_protect_cleanup
  cd(here);
  confirm_recursive_rmdir(false, 'local');
  rmdir(getenv('TOOLBOX_FIGURE_DIR'), 's');
end_unwind_protect

% Phase contrast.
e = max(abs(flow.vSpin - flow.vz));
assert(e < 1e-9, 'each spin''s velocity off by %.2e m/s', e);
e = max(abs(flow.vImage(flow.core) - flow.truePixel(flow.core)));
assert(e < 0.05, 'the artery''s core off by %.3f m/s', e);
trueArtery = pi * flow.artery.R ^ 2 * flow.artery.vmax / 2;
trueVein = pi * flow.vein.R ^ 2 * flow.vein.v;
assert(abs(flow.flowArtery / trueArtery - 1) < 0.1, 'artery: flow %.3g against %.3g m^3/s', ...
       flow.flowArtery, trueArtery);
assert(abs(flow.flowVein / trueVein - 1) < 0.1, 'vein: flow %.3g against %.3g m^3/s', ...
       flow.flowVein, trueVein);

% Diffusion.
assert(abs(bSteps / bFormula - 1) < 0.01, 'b of the steps %.4g, of the timing %.4g', bSteps, ...
       bFormula);
for t = 1:3
  use = closed(t, :) > 10 * floorE;
  z = abs(E(t, use) - closed(t, use)) ./ sigma(t, use);
  assert(all(z < 5), '%s: the echo %.1f sigma from exp(-bD)', names{t}, max(z));
  fit = -polyfit(bValues(use), log(E(t, use)), 1);
  assert(abs(fit(1) / D(t) - 1) < 0.05, '%s: ADC %.3g, D %.3g', names{t}, fit(1), D(t));
end
