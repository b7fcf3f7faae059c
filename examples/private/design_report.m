function e = design_report(d, waves, names)
  % Checks every waveform with SimEnsemble against the target rotation over
  % the design grid; prints each pair's error, the RMS and worst error, and
  % the spin at nominal B1 on resonance (off the grid). Returns the errors
  % in degrees, one column per waveform, pairs in grid order.
  T = spinor_rotation(d.target);
  [a, n] = angleAxis(T);
  fprintf('\nTarget: %.1f deg about (%.2f, %.2f, %.2f), checked with SimEnsemble\n', a, n);
  fprintf('  B1  offset/Hz');
  for k = 1:numel(waves)
    fprintf(' | %20s', names{k});
  end
  fprintf('\n');
  e = zeros(numel(d.sc) * numel(d.f), numel(waves));
  for k = 1:numel(waves)
    R = rotations(waves{k}, d.tp, d.f, d.sc);
    for p = 1:size(e, 1)
      e(p, k) = errorAngle(R(:, :, p), T);
    end
  end
  [S, F] = ndgrid(d.sc, d.f);
  for p = 1:numel(S)
    fprintf('%5.2f %9.0f', S(p), F(p));
    fprintf(' | %16.1f deg', e(p, :));
    fprintf('\n');
  end
  fprintf('%-15s', 'RMS error');
  fprintf(' | %16.1f deg', sqrt(mean(e .^ 2, 1)));
  fprintf('\n%-15s', 'worst error');
  fprintf(' | %16.1f deg', max(e, [], 1));
  fprintf('\n%-15s', 'B1 1, 0 Hz');
  for k = 1:numel(waves)
    fprintf(' | %16.1f deg', errorAngle(rotations(waves{k}, d.tp, 0, 1), T));
  end
  fprintf('\n');
end
