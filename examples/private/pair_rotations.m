function R = pair_rotations(rf, tp, f, sc)
  % The rotation that SimEnsemble carries out for every pair of B1 scale
  % sc(i) and offset f(o) under the complex waveform rf (Hz): R(:, :, i, o),
  % column c the magnetisation that starts along axis c ends in.
  N = numel(rf);
  pulse = struct('tp', tp, 'RFamp', abs(rf), 'RFphase', angle(rf), ...
                 'Gx', zeros(1, N), 'Gy', zeros(1, N), 'Gz', zeros(1, N));
  spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', Inf, 'T2', Inf, ...
                'M0', 1, 'B1', 1, 'B0', 0, 'RS', 1);
  spins = repmat(spin, 3, numel(sc), numel(f));
  for i = 1:numel(sc)
    for o = 1:numel(f)
      for c = 1:3
        spins(c, i, o).M = double((1:3) == c);
        spins(c, i, o).B1 = sc(i);
        spins(c, i, o).cs = f(o);
      end
    end
  end
  out = SimEnsemble(spins, pulse);
  R = reshape([out.M], 3, 3, numel(sc), numel(f));
end
