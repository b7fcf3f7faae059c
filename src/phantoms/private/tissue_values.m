function tissue = tissue_values(tissues, field)
  % The names and the T1, T2 (s) and proton density of each label at the
  % field (1.5 or 3 T), as rows.
  at = 1 + (field == 3);
  tissue = struct('names', {tissues.names}, 'T1', tissues.values(:, at).', ...
                  'T2', tissues.values(:, 2 + at).', 'PD', tissues.values(:, 5).');
end
