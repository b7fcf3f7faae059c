function pulse = shaped_pulse(fn, shape, flip, tp, N, BW, thickness)
  % The pulse record of an RF envelope `shape` (1 x N, sampled at the step
  % centres, RF phase 0), scaled so that on resonance it turns M by flip
  % degrees: every step turns about the same axis (+x, or -x where the
  % envelope is negative), so the angles add up and the flip is
  % 2*pi*dt*sum(RFamp) exactly. A thickness (m) adds the slice-select
  % gradient Gz = BW/thickness Hz/m that puts the band of BW Hz on the slice.
  % A record that would hold a value beyond the largest double (a pulse too
  % short for its flip, a slice too thin for its band) is refused as
  % fn:outOfRange. Long pulses are scaled a run of steps at a time
  % (step_runs).
  dt = tp / N;
  area = dt * sum(shape);
  RFamp = zeros(1, N);
  finite = true;
  for run = step_runs(N)
    k = run(1):run(2);
    RFamp(k) = shape(k) * (flip / 360) / area;
    finite = finite && all(isfinite(RFamp(k)));
  end
  z = zeros(1, N);
  pulse = struct('tp', tp, 'RFamp', RFamp, 'RFphase', z, 'Gx', z, 'Gy', z, 'Gz', z);
  if ~finite
    error([fn ':outOfRange'], ['%s: no finite RF amplitude turns by %s degrees in %d steps ' ...
          'of tp/N = %s s (tp = %s s, tbw = %s): a longer pulse, or a smaller time-bandwidth ' ...
          'product, is needed'], fn, num2str(flip), N, num2str(dt), num2str(tp), num2str(BW * tp));
  end
  if ~isempty(thickness)
    thickness = pulse_argument(fn, 5, 'thickness', thickness, 'positive');
    Gz = BW / thickness;
    if ~isfinite(Gz)
      error([fn ':outOfRange'], ['%s: argument 5 (thickness) is %s: the slice-select gradient ' ...
            'tbw/tp/thickness lies beyond the largest double; a thicker slice or a longer ' ...
            'pulse is needed'], fn, num2str(thickness));
    end
    pulse.Gz = Gz + z;
  end
end
