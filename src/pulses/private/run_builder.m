function out = run_builder(fn, build, most, usage, nout, args, results)
  % Pulse builder fn: the nout results of build(args{:}) (at least one), in
  % a cell, with every error raised under fn's own name: more results than
  % `results` (1 if not given; fn:nargout) or more arguments than `most`
  % (fn:nargin, the message naming them as `usage` does), an allocation
  % that failed (fn:outOfMemory: Octave's and MATLAB's identifiers, and
  % Octave's "invalid range" for a range of more elements than it can
  % index), and anything else as fn:internal rather than under the name of
  % a helper or of the host.
  if nargin < 7
    results = 1;
  end
  if nout > results
    if results == 1
      error([fn ':nargout'], '%s: gives 1 result, %d requested', fn, nout);
    end
    error([fn ':nargout'], '%s: gives at most %d results, %d requested', fn, results, nout);
  end
  if numel(args) > most
    error([fn ':nargin'], '%s: at most %d arguments are taken %s, %d given', fn, most, usage, numel(args));
  end
  try
    out = cell(1, max(nout, 1));
    [out{:}] = build(args{:});
  catch err
    if strncmp(err.identifier, [fn ':'], numel(fn) + 1)
      rethrow(err);
    end
    memory = {'Octave:bad-alloc', 'MATLAB:nomem', 'MATLAB:array:SizeLimitExceeded', 'MATLAB:pmaxsize'};
    if any(strcmp(err.identifier, memory)) || ...
       (isempty(err.identifier) && (~isempty(strfind(err.message, 'out of memory')) || ...
                                    ~isempty(strfind(err.message, 'invalid range'))))
      error([fn ':outOfMemory'], '%s: the pulse does not fit into memory', fn);
    end
    error([fn ':internal'], '%s: internal error (%s); please report it with the call', fn, err.message);
  end
end
