function M = simulate_rows(spinTable, pulse)
  % A worker's share: the spins of these table rows through the pulse, and
  % back only their final M, one column per spin.
  out = SimEnsemble(spin_array(spinTable), pulse);
  M = reshape([out.M], 3, []);
end
