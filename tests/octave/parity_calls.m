function [calls, sequence] = parity_calls()
  % Calls of every extension, on the lane kernels (spin tables, threads) and
  % the scalar paths, with two refused ones, for checking that two builds
  % or forms of the toolbox give the same results to the last bit. The
  % sequence file that ReadPulseq reads is the caller's to delete.
  N = 64;
  t = ((1:N) - N / 2 - 0.5) / N;
  rf = 300 * cos(3 * t) - 60 * t;
  pulse = make_pulse(1.5e-3, rf, 0.2 * (1:N), 40 * sin(0.3 * (1:N)), 15 * ones(1, N), ...
                     1e4 * ones(1, N));
  second = pulse;
  second.RFphase = second.RFphase + 0.7;
  spins = repmat(make_spin('T1', 0.5, 'T2', 0.05), 1, 9);
  for k = 1:numel(spins)
    spins(k).r = [0.002 * k, 0, (k - 5) * 2e-3];
    spins(k).cs = 7 * k;
    spins(k).B1 = 1 + 0.05 * k;
  end
  complexSpins = spins;
  complexSpins(3).B1 = 0.9 * exp(0.4i);
  complexSpins(4).M = [0.1 + 0.2i, 0, 1];
  n = 300;   % enough spins for the lanes
  z = linspace(-0.01, 0.01, n);
  table = [zeros(1, n); 0.3 * z; z; zeros(2, n); ones(1, n); 20 * sin(50 * z); ...
           0.8 * ones(1, n); 0.06 * ones(1, n); ones(1, n); 1 + 0.1 * cos(90 * z); ...
           3 * cos(40 * z); ones(1, n)];
  channelTable = [table(1:11, :); 0.8 - 0.1i * z; table(12:13, :)];
  sequence = write_sequence_file(tempdir(), [regexprep(tempname(), '.*[\\/]', '') '.seq'], ...
    {'[BLOCKS]', '1 10 1 0 0 1 1 0', '', '[RF]', '1 2500 1 0 0 0 0 0', '', ...
     '[TRAP]', '1 1000 10 20 10 0', '', '[ADC]', '1 8 5000 10 0 0', '', ...
     '[SHAPES]', 'shape_id 1', 'num_samples 100', '1', '0', '0', '97', ''});
  w0 = 20 * exp(1i * (1:16) / 3);
  targets = {[cos(pi / 4), -1i * sin(pi / 4)], [1 0]};
  calls = {
    @() SimEnsemble(spins, pulse)
    @() SimEnsemble(table, pulse, 'Threads', 3)
    @() SimEnsembleComplex(complexSpins, pulse)
    @() SimEnsembleComplex(table, pulse, 'Threads', 2)
    @() SimEnsembleMultiTx(channelTable, [pulse, second])
    @() SimEnsembleMultiTx(spins, pulse)
    @() SimEnsembleIdeal(spins, pulse)
    @() SimEnsembleIdeal(table, pulse)
    @() nthargout(1:2, @RecordEnsemble, complexSpins, pulse)
    @() nthargout(1:2, @RecordEnsemble, table, pulse, 'Threads', 2)
    @() nthargout(1:2, @RecordEnsembleUniform, spins, pulse, 0.4, 0.03, 1)
    @() nthargout(1:2, @RecordEnsembleUniform, table, pulse, 0.4, 0.03, 1)
    @() nthargout(1:3, @RecordPrecession, spins, pulse)
    @() nthargout(1:3, @RecordPrecession, table, pulse)
    @() nthargout(1:3, @TraceSpin, 20, [0 0 0.5e-3], [0 0 1], pulse)
    @() nthargout(1:3, @TraceSpinReverse, -15, [1e-3 0 0], [0 1 0], pulse)
    @() nthargout(1:3, @TraceSpinDecay, 5, [0 0 1e-3], [0 0 1], pulse, 0.3, 0.02, 1)
    @() nthargout(1:3, @TraceSpinField, rf, 0.5 * rf, 100 * t, [1 0 0], 2e-3)
    @() OptimizeRf(w0, 1e-3, [-100 0 100], [0.9 1.1], repmat(targets(1), 2, 3), 3, 1e3, 0, 500, 0.01)
    @() nthargout(1:2, @RfCostGradient, w0, 1e-3, [-50 50], 1, targets, 0.02)
    @() nthargout(1:3, @ReadPulseq, sequence)
    @() evalc('EchoShape(zeros(2, 3, 4))')
    % Zero imaginary parts and double quotes, where the MEX interface narrows.
    @() value_forms(@EchoShape, complex(zeros(2)))
    @() value_forms(@EchoShape, "x")
    @() value_forms(@EchoShape, {complex(1, 0), "dq", struct('a', complex([0 0 0], 0))})
    @() value_forms(@SimEnsembleComplex, setfield(complexSpins(1), 'B1', complex(1, 0)), pulse)
    @() value_forms(@SimEnsembleMultiTx, setfield(spins(1), 'B1', complex(1, 0)), pulse)
    @() value_forms(@SimEnsemble, setfield(spins(1), 'tag', complex([0 0 0], 0)), pulse)
    @() caught_error('SimEnsemble:notFinite', @SimEnsemble, spins, setfield(pulse, 'Gz', NaN(1, N))).message
    @() caught_error('TraceSpin:tooShort', @TraceSpin, 0, [0 0], [0 0 1], pulse).message
  };
end
