function [t, rows] = pulse_steps(fn, pulse)
  % The step edges of a pulse record (1 x N+1, s, from 0) and its rows.
  if ~isstruct(pulse) || isempty(pulse)
    error([fn ':notStruct'], '%s: argument 1 (pulse) must be a pulse record, a struct', fn);
  end
  names = {'tp', 'RFamp', 'RFphase', 'Gx', 'Gy', 'Gz'};
  for k = 1:numel(names)
    if ~isfield(pulse, names{k})
      error([fn ':missingField'], '%s: argument 1 (pulse) has no field ''%s''', fn, names{k});
    end
    v = pulse(1).(names{k});
    if ~isnumeric(v) || ~isreal(v)
      error([fn ':badShape'], '%s: argument 1 (pulse): field ''%s'' must be real numbers', fn, names{k});
    end
    rows.(names{k}) = double(v(:).');
  end
  N = numel(rows.RFamp);
  for k = 3:numel(names)
    if numel(rows.(names{k})) ~= N
      error([fn ':badShape'], '%s: argument 1 (pulse): field ''%s'' has %d values, RFamp %d', fn, ...
            names{k}, numel(rows.(names{k})), N);
    end
  end
  tp = rows.tp;
  if numel(tp) == 1
    dt = tp / N * ones(1, N);
  elseif numel(tp) == N
    dt = tp;
  else
    error([fn ':badShape'], '%s: argument 1 (pulse): tp has %d values, one or %d (one per step) are needed', ...
          fn, numel(tp), N);
  end
  t = [0, cumsum(dt)];
end
