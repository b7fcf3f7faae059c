function spins = spin_array(spinTable)
  % A spin struct array from a numeric table with one row per spin and the
  % columns x y z Mx My Mz cs T1 T2 M0 B1 B0 RS, in the field order that
  % serves every function of the toolbox.
  rows = @(c) num2cell(spinTable(:, c), 2)';
  spins = struct('r', rows(1:3), 'M', rows(4:6), 'cs', rows(7), 'T1', rows(8), ...
                 'T2', rows(9), 'M0', rows(10), 'B1', rows(11), 'B0', rows(12), ...
                 'RS', rows(13));
end
