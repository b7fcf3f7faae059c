function adc = adc_rows(fn, adc, names)
  % The ADC samples' rows named, as doubles; [] stands for no samples.
  if isempty(adc) && ~isstruct(adc)
    adc = struct();
    for k = 1:numel(names)
      adc.(names{k}) = zeros(1, 0);
    end
    return;
  end
  if ~isstruct(adc) || numel(adc) ~= 1
    error([fn ':notStruct'], '%s: the ADC samples (adc) must be a scalar struct, as ReadPulseq returns them', fn);
  end
  for k = 1:numel(names)
    if ~isfield(adc, names{k})
      error([fn ':missingField'], '%s: the ADC samples (adc) have no field ''%s''', fn, names{k});
    end
    if ~isnumeric(adc.(names{k})) || ~isreal(adc.(names{k}))
      error([fn ':badShape'], '%s: the ADC samples (adc): field ''%s'' must be real numbers', fn, names{k});
    end
    adc.(names{k}) = double(adc.(names{k}));
  end
end
