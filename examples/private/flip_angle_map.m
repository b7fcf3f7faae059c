function flip = flip_angle_map(rf, tp, sc, f)
  % The flip angle (deg) that a spin starting along +z reaches under the
  % complex waveform rf (Hz), with SimEnsemble, for every B1 scale sc(i)
  % (rows) and offset f(o) (columns).
  N = numel(rf);
  [S, F] = ndgrid(sc, f);
  spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', Inf, 'T2', Inf, ...
                'M0', 1, 'B1', 1, 'B0', 0, 'RS', 1);
  probe = repmat(spin, size(S));
  for k = 1:numel(S)
    probe(k).B1 = S(k);
    probe(k).cs = F(k);
  end
  pulse = struct('tp', tp, 'RFamp', abs(rf), 'RFphase', angle(rf), ...
                 'Gx', zeros(1, N), 'Gy', zeros(1, N), 'Gz', zeros(1, N));
  out = SimEnsemble(probe, pulse);
  M = reshape([out.M], 3, []);
  flip = reshape(acosd(max(-1, min(1, M(3, :)))), size(S));
end
