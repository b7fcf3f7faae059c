function flip = flip_angles(spins, pulses, phi)
  % The flip angle over the object for a phase phi of channel 2.
  pulses(2).RFphase(:) = phi;
  out = SimEnsembleMultiTx(spins, pulses);
  M = reshape([out.M], 3, []);
  flip = acosd(max(-1, min(1, M(3, :))));
end
