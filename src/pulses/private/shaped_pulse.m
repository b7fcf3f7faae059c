function pulse = shaped_pulse(fn, shape, flip, tp, N, BW, thickness)
  % The pulse record of an RF envelope `shape` (1 x N, sampled at the step
  % centres, RF phase 0), scaled so that on resonance it turns M by flip
  % degrees: every step turns about the same axis (+x, or -x where the
  % envelope is negative), so the angles add up and the flip is
  % 2*pi*dt*sum(RFamp) exactly. A thickness (m) adds the slice-select
  % gradient Gz = BW/thickness Hz/m that puts the band of BW Hz on the slice.
  dt = tp / N;
  z = zeros(1, N);
  pulse = struct('tp', tp, 'RFamp', shape * (flip / 360) / (dt * sum(shape)), ...
                 'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', z);
  if ~isempty(thickness)
    thickness = pulse_argument(fn, 5, 'thickness', thickness, 'positive');
    pulse.Gz = BW / thickness + z;
  end
end
