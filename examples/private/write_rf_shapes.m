function write_rf_shapes(fid, shape)
  % Writes an RF shape as a Pulseq file stores it: its magnitude as shape 1
  % and, in units of 2*pi, its sign as shape 2 (0.5 where it is negative).
  fprintf(fid, '\n[SHAPES]\nshape_id 1\nnum_samples %d\n', numel(shape));
  fprintf(fid, '%.9g\n', abs(shape));
  fprintf(fid, '\nshape_id 2\nnum_samples %d\n', numel(shape));
  fprintf(fid, '%g\n', 0.5 * (shape < 0));
  fprintf(fid, '\n');
end
