% The examples of moving spins end to end, held to what they show. Phase
% contrast: every spin's phase difference gives its velocity to rounding,
% the velocity map follows the parabola inside the artery, and the flow
% through each vessel is its integral.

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
