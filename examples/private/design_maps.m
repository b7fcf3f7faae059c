function [flip, err] = design_maps(rf, tp, sc, f, target)
  % Over every B1 scale sc(i) (rows) and offset f(o) (columns), with
  % SimEnsemble: the flip angle (deg) that a spin starting along +z reaches
  % under the complex waveform rf (Hz), and the angle (deg) of the rotation
  % still missing from the target spinor. One call carries three spins per
  % pair, starting along x, y and z: the columns of its rotation matrix.
  N = numel(rf);
  [S, F] = ndgrid(sc, f);
  spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', Inf, 'T2', Inf, ...
                'M0', 1, 'B1', 1, 'B0', 0, 'RS', 1);
  probe = repmat(spin, 3, numel(S));
  for k = 1:numel(S)
    for c = 1:3
      probe(c, k).M = double((1:3) == c);
      probe(c, k).B1 = S(k);
      probe(c, k).cs = F(k);
    end
  end
  pulse = struct('tp', tp, 'RFamp', abs(rf), 'RFphase', angle(rf), ...
                 'Gx', zeros(1, N), 'Gy', zeros(1, N), 'Gz', zeros(1, N));
  out = SimEnsemble(probe(:)', pulse);
  R = reshape([out.M], 3, 3, []);
  T = spinor_rotation(target);
  flip = zeros(size(S));
  err = zeros(size(S));
  for k = 1:numel(S)
    flip(k) = acosd(max(-1, min(1, R(3, 3, k))));
    err(k) = errorAngle(R(:, :, k), T);
  end
end
