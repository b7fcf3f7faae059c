function file = write_sequence_file(folder, name, sections, extra)
  % Writes a Pulseq file of the test rasters (gradients 10 us, RF 1 us, ADC
  % 100 ns, blocks 10 us) into `folder`: a [VERSION] of 1.4 unless
  % `sections` starts with its own, the definitions (and the lines of `extra`
  % among them), then `sections`, a cell array of lines. Returns the path.
  if isempty(sections) || ~strcmp(sections{1}, '[VERSION]')
    sections = [{'[VERSION]', 'major 1', 'minor 4', 'revision 1', ''}, sections];
  end
  k = find(strcmp(sections, ''), 1);
  definitions = {'[DEFINITIONS]', 'AdcRasterTime 1e-07', 'BlockDurationRaster 1e-05', ...
                 'GradientRasterTime 1e-05', 'RadiofrequencyRasterTime 1e-06', ...
                 'FOV 0.256 0.256 0.005', 'Name test'};
  if nargin > 3
    definitions = [definitions, extra];
  end
  definitions{end+1} = '';
  lines = [sections(1:k), definitions, sections(k+1:end)];
  file = fullfile(folder, name);
  fid = fopen(file, 'w');
  fprintf(fid, '%s\n', lines{:});
  fclose(fid);
end
