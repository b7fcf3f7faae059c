function d = pulse_design_problem()
  % The design problem of the RF design examples: a 2 ms excitation of 90
  % degrees about -x (which tips +z to +y) for every spin over +-250 Hz of
  % frequency offset and +-20% of B1, starting from the hard pulse that does
  % it only on resonance at nominal B1, amplitude at most 3 kHz.
  d.N = 100;                          % RF samples
  d.tp = 2e-3;                        % pulse duration, s
  d.f = -250:100:250;                 % frequency offsets, Hz
  d.sc = 0.8:0.1:1.2;                 % B1 scale factors
  % 90 degrees about -x as a spinor: [cos(45) sin(45)*1i].
  d.target = [1 1i] / sqrt(2);
  d.targets = repmat({d.target}, numel(d.sc), numel(d.f));
  d.rf0 = 0.25 / d.tp * ones(1, d.N);  % hard pulse, 125 Hz: a quarter turn in tp
  d.limit = 3000;                     % amplitude limit, Hz
  d.mu = 0;                           % no power penalty
  % OptimizeRf's settings: kappa*dt = 50 and 1000 iterations.
  d.kappa = 50 * d.N / d.tp;
  d.iterations = 1000;
end
