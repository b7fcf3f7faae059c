function R = rotations(rf, tp, f, sc)
  % The rotation matrix of each spin, column by column: where the pulse takes
  % Mx, My and Mz.
  N = numel(rf);
  pulse = struct('tp', tp, 'RFamp', abs(rf), 'RFphase', angle(rf), ...
                 'Gx', zeros(1, N), 'Gy', zeros(1, N), 'Gz', zeros(1, N));
  spin = struct('r', [0 0 0], 'M', [0 0 1], 'cs', 0, 'T1', Inf, 'T2', Inf, ...
                'M0', 1, 'B1', 1, 'B0', 0, 'RS', 1);
  R = zeros(3, 3, numel(sc), numel(f));
  for i = 1:numel(sc)
    for o = 1:numel(f)
      spins = repmat(spin, 1, 3);
      for c = 1:3
        spins(c).M = double((1:3) == c);
        spins(c).B1 = sc(i);
        spins(c).cs = f(o);
      end
      out = SimEnsemble(spins, pulse);
      R(:, :, i, o) = reshape([out.M], 3, 3);
    end
  end
end
