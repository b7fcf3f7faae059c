function varargout = MultibandPulse(varargin)
% Multiband (simultaneous multi-slice) RF pulse from a single-band one, as a pulse record: offsets in Hz, phases in rad.
%
%   pulse = MultibandPulse(pulse, offsets)
%   pulse = MultibandPulse(pulse, offsets, phases)
%   [pulse, design] = MultibandPulse(...)
%
%   The sum of copies of the pulse's RF, copy k modulated to the frequency
%   offsets(k): rf(t) * sum_k exp(1i*(phases(k) - 2*pi*offsets(k)*(t - tc))),
%   t the centre of each step and tc the centre of the RF (from the start
%   of its first step of RF to the end of its last). In the toolbox's
%   sense of precession an RF at frequency f is on resonance with the
%   offset f, so under the pulse's slice-select gradient Gz (Hz/m) copy k
%   excites the slice of the original moved to z = offsets(k)/Gz, with the
%   same flip; referred to the centre, each band's phase after the
%   original's rephasing lobe is the original's (plus phases(k)). The
%   gradients are kept. The bands add: a sum of K copies needs up to K
%   times the original's peak amplitude (design.peak gives it; band phases
%   other than 0 lower it, e.g. for K = 3 about [0 0.73 4.87] rad). The
%   bands must lie within the steps' Nyquist frequency 1/(2*dt), and apart.
%   The sum is exact where the response is linear (small flips: the bands'
%   profiles and leaks add); at large flips the copies' strong RF
%   interacts in the spins between the bands, which then see more than
%   the stopbands' sum (several percent of M0 at 90 degrees; the passbands
%   keep their flip, shifted by a few tens of Hz, the Bloch-Siegert shift
%   of the other bands' RF).
%
%   Input
%     pulse    a pulse record (struct with fields tp, RFamp, RFphase, Gx,
%              Gy, Gz; tp the total duration of N equal steps, or a 1 x N
%              row of step durations): the single band, centred on offset 0
%     offsets  the bands' frequency offsets, Hz, a real vector of one value
%              or more, each of magnitude less than 1/(2*dt) for the
%              shortest step dt
%     phases   each band's RF phase, rad, a real vector as long as offsets
%              (default zeros)
%
%   Output
%     pulse   the pulse record: tp, Gx, Gy, Gz as given, RFamp (1 x N, Hz:
%             real and signed where the sum is real, as for a real
%             original and offsets and phases symmetric about 0), RFphase
%             (1 x N, rad)
%     design  a struct with fields peak (the largest |RF| of the sum, Hz),
%             peakRatio (that over the original's largest |RF|), offsets,
%             phases and, for a slice-select gradient Gz of one value,
%             positions (offsets/Gz, in the unit of the positions; [] where
%             Gz is 0 or varies)
%
%   Example: three 5 mm slices 20 mm apart
%     p = SincPulse(90, 2e-3, 400, 4, 5e-3);        % Gz = 4e5 Hz/m
%     [mb, d] = MultibandPulse(p, [-8000 0 8000]);   % at z = -20, 0, 20 mm
%     d.peakRatio                                    % about 3: the three add near tc
%     z = linspace(-0.03, 0.03, 601)';
%     out = SimEnsemble(SpinTable('r', [0 * z, 0 * z, z]), mb);
%     plot(1e3 * z, hypot(out(4, :), out(5, :)));
%
%   Errors carry identifiers MultibandPulse:<reason>: nargin (fewer than
%   two arguments or more than three), nargout (more than two results),
%   outOfMemory (a pulse larger than memory),
%   notStruct (pulse not a struct of one element),
%   missingField (a field of the pulse record missing), notDouble (a field,
%   offsets or phases not a real double array), tooShort (no offset, or a
%   waveform of fewer values than steps), badShape (phases not as long as
%   offsets, a tp neither a total nor one value per step), notFinite (a NaN
%   or Inf offset, phase or sample), outOfRange (an offset given twice, one
%   at or beyond the Nyquist frequency, a negative duration, a sum whose RF
%   lies beyond the largest double).
%
%   See also SincPulse, SlrPulse, JoinPulses, SimEnsemble.
  varargout = run_builder('MultibandPulse', @build, Inf, '', nargout, varargin, 2);
end

function [pulse, design] = build(pulse, offsets, varargin)
  if nargin < 2 || nargin > 3
    error('MultibandPulse:nargin', 'MultibandPulse: 2 or 3 arguments are needed (pulse, offsets, phases), %d given', nargin);
  end
  if ~isstruct(pulse) || numel(pulse) ~= 1
    error('MultibandPulse:notStruct', 'MultibandPulse: argument 1 (pulse) is %s, a pulse struct of one element is needed', ...
          band_describe(pulse));
  end
  names = {'tp', 'RFamp', 'RFphase', 'Gx', 'Gy', 'Gz'};
  for k = 1:numel(names)
    if ~isfield(pulse, names{k})
      error('MultibandPulse:missingField', 'MultibandPulse: argument 1 (pulse) has no field ''%s''', names{k});
    end
    v = pulse.(names{k});
    if ~isa(v, 'double') || ~isreal(v) || issparse(v)
      error('MultibandPulse:notDouble', 'MultibandPulse: argument 1 (pulse): field ''%s'' is %s, a real double array is needed', ...
            names{k}, band_describe(v));
    end
  end
  N = size(pulse.RFamp, 2);
  if numel(pulse.RFphase) < N
    error('MultibandPulse:tooShort', 'MultibandPulse: argument 1 (pulse): field ''RFphase'' has %d values, %d are needed (one per step)', ...
          numel(pulse.RFphase), N);
  end
  offsets = band_vector('offsets', 2, offsets);
  if isempty(offsets)
    error('MultibandPulse:tooShort', 'MultibandPulse: argument 2 (offsets) is empty, one band or more is needed');
  end
  phases = zeros(size(offsets));
  if nargin > 2
    phases = varargin{1};
  end
  phases = band_vector('phases', 3, phases);
  if numel(phases) ~= numel(offsets)
    error('MultibandPulse:badShape', 'MultibandPulse: argument 3 (phases) has %d values and argument 2 (offsets) %d: one phase per band is needed', ...
          numel(phases), numel(offsets));
  end
  same = find(diff(sort(offsets)) == 0, 1);
  if ~isempty(same)
    sorted = sort(offsets);
    error('MultibandPulse:outOfRange', ['MultibandPulse: argument 2 (offsets) holds %g Hz twice; ' ...
          'each band needs an offset of its own (two at one offset add to twice its RF)'], sorted(same));
  end
  durations = band_steps(pulse.tp, N);
  amp = reshape(pulse.RFamp(1, 1:N), 1, N);
  phi = reshape(pulse.RFphase(1:N), 1, N);
  if ~all(isfinite(amp)) || ~all(isfinite(phi))
    error('MultibandPulse:notFinite', 'MultibandPulse: argument 1 (pulse): RFamp or RFphase is not finite at sample %d', ...
          find(~isfinite(amp) | ~isfinite(phi), 1));
  end
  if N > 0
    nyquist = 1 / (2 * min(durations));
    far = find(abs(offsets) >= nyquist, 1);
    if ~isempty(far)
      error('MultibandPulse:outOfRange', ['MultibandPulse: argument 2 (offsets) is %g Hz at element %d, ' ...
             'at or beyond the Nyquist frequency %g Hz of the pulse''s steps; shorter steps are needed'], ...
            offsets(far), far, nyquist);
    end
  end
  ends = cumsum(durations);
  t = ends - durations / 2;                   % the step centres
  % The centre of the RF, not of the record: a pulse joined to its
  % rephasing lobe keeps its bands' phases (the lobe undoes the precession
  % from the RF's centre, whatever follows it).
  on = find(amp ~= 0);
  tc = sum(durations) / 2;
  if ~isempty(on)
    tc = (ends(on(1)) - durations(on(1)) + ends(on(end))) / 2;
  end
  modulation = zeros(1, N);
  for k = 1:numel(offsets)
    modulation = modulation + exp(1i * (phases(k) - 2 * pi * offsets(k) * (t - tc)));
  end
  rf = amp .* exp(1i * phi) .* modulation;
  if ~all(isfinite(rf))
    error('MultibandPulse:outOfRange', 'MultibandPulse: the sum of %d bands lies beyond the largest double at sample %d', ...
          numel(offsets), find(~isfinite(rf), 1));
  end
  if N > 0 && max(abs(imag(rf))) <= 1e-9 * max(abs(rf))
    pulse.RFamp = real(rf);
    pulse.RFphase = zeros(1, N);
  else
    pulse.RFamp = abs(rf);
    pulse.RFphase = angle(rf);
  end
  base = max([0, abs(amp)]);
  peak = max([0, abs(rf)]);
  positions = [];
  if ~isempty(pulse.Gz) && all(pulse.Gz(:) == pulse.Gz(1)) && pulse.Gz(1) ~= 0
    positions = offsets / pulse.Gz(1);
  end
  design = struct('peak', peak, 'peakRatio', peak / base, 'offsets', offsets, 'phases', phases, ...
                  'positions', positions);
end

function v = band_vector(name, k, v)
  % Argument k, a real double vector of finite values, as a row.
  if ~isa(v, 'double') || ~isreal(v) || issparse(v) || (~isvector(v) && ~isempty(v))
    error('MultibandPulse:notDouble', 'MultibandPulse: argument %d (%s) is %s, a real double vector is needed', ...
          k, name, band_describe(v));
  end
  bad = find(~isfinite(v), 1);
  if ~isempty(bad)
    error('MultibandPulse:notFinite', 'MultibandPulse: argument %d (%s) is %g at element %d, finite values are needed', ...
          k, name, v(bad), bad);
  end
  v = reshape(v, 1, numel(v));
end

function d = band_steps(tp, N)
  % The durations of the N steps: tp the total of N equal steps, or one per step.
  if any(~isfinite(tp(:)))
    error('MultibandPulse:notFinite', 'MultibandPulse: argument 1 (pulse): field ''tp'' is not finite');
  end
  if any(tp(:) < 0)
    error('MultibandPulse:outOfRange', 'MultibandPulse: argument 1 (pulse): field ''tp'' is negative, a duration of 0 s or more is needed');
  end
  if numel(tp) == 1
    d = tp / max(N, 1) + zeros(1, N);
  elseif numel(tp) == N
    d = reshape(tp, 1, N);
  else
    error('MultibandPulse:badShape', ['MultibandPulse: argument 1 (pulse): field ''tp'' has %d values for %d steps: ' ...
           'a total duration or one duration per step is needed'], numel(tp), N);
  end
end

function text = band_describe(value)
  dims = sprintf('%dx', size(value));
  kind = class(value);
  if isnumeric(value) && ~isreal(value)
    kind = ['complex ' kind];
  end
  text = sprintf('a %s %s', dims(1:end - 1), kind);
end

%!shared base, G, z, table
%! base = SincPulse(30, 2e-3, 400, 4, 5e-3);   % 2 kHz over 5 mm: G = 4e5 Hz/m
%! G = base.Gz(1);
%! z = (-1500:1500)' * 2e-5;                    % -30 to 30 mm in steps of 0.02 mm
%! table = SpinTable('r', [0 * z, 0 * z, z]);
%!test
%! % Each band lands at offsets(k)/Gz with the flip of the original at its
%! % centre (small flip and large flip), its profile the original's moved
%! % there; nothing is excited between the bands. The other bands' RF, far
%! % off a band's resonance, shifts it a little (Bloch-Siegert: about
%! % B1^2/(2*8 kHz), some 20 Hz or 0.05 mm at 90 degrees; 0.01 mm at 30),
%! % which leaves the outer bands' nominal centres 0.4 degrees short of 90
%! % and their profiles, on the steep edges, up to 0.02 off the original's.
%! for c = [30 1e-5 0.01; 90 1e-4 0.03]'
%!   [flip, tol, edge] = deal(c(1), c(2), c(3));
%!   p = SincPulse(flip, 2e-3, 400, 4, 5e-3);
%!   [mb, d] = MultibandPulse(p, [-8000 0 8000]);
%!   assert(d.positions, [-0.02 0 0.02], 1e-15);
%!   one = SimEnsemble(table, p);
%!   out = SimEnsemble(table, mb);
%!   m1 = hypot(one(4, :), one(5, :));
%!   m = hypot(out(4, :), out(5, :));
%!   for k = 1:3
%!     at = round(d.positions(k) / 2e-5) + 1501;          % the band's centre
%!     near = at + (-250:250);                             % +-5 mm
%!     centroid = sum(z(near)' .* m(near)) / sum(m(near));
%!     assert(abs(centroid - d.positions(k)) < tol, 'flip %g band %d at %g mm', flip, k, 1e3 * centroid);
%!     assert(acosd(out(6, at)), flip, 0.5);
%!     assert(m(near), m1(1501 + (-250:250)), edge);
%!   end
%!   between = abs(abs(z') - 0.01) < 2.5e-3;
%!   assert(max(m(between)) < 0.05 * sind(flip));
%! end
%!test
%! % One band is the original moved by f/Gz: the spins at z see under the
%! % modulated RF what those at z - f/Gz see under the original, their
%! % phase turned by the band's precession from the centre to the end.
%! f = 4000; shift = round(f / G / 2e-5);                   % 10 mm, 500 spins
%! out = SimEnsemble(table, MultibandPulse(base, f));
%! one = SimEnsemble(table, base);
%! k = 501:2501;
%! m = out(4, k) + 1i * out(5, k);
%! m1 = (one(4, k - shift) + 1i * one(5, k - shift)) * exp(-1i * pi * f * base.tp);
%! assert(m, m1, 2e-3);
%! assert(out(6, k), one(6, k - shift), 2e-3);
%!test
%! % A pulse joined to its rephasing lobe: the bands are referred to the
%! % centre of the RF, so after the lobe each band's magnetisation at its
%! % centre has the phase of the original's (the record's own centre lies
%! % 0.5 ms later, which would turn the bands at +-5 kHz by pi).
%! lobe = DelayPulse(1e-3, 100);
%! lobe.Gz(:) = -G;
%! joined = JoinPulses(base, lobe);
%! [mb, d] = MultibandPulse(joined, [-5000 0 5000]);
%! out = SimEnsemble(table, mb);
%! at = round([-5000 0 5000] / G / 2e-5) + 1501;
%! m = out(4, at) + 1i * out(5, at);
%! assert(abs(m), sind(30) * [1 1 1], 0.01);
%! assert(abs(angle(m / m(2))) < 0.02);
%!test
%! % The record and the peak: symmetric bands of a real pulse give a real,
%! % signed RF; the peak is the largest |RF|, at most K times the original's;
%! % band phases lower it. The gradients and tp are the original's.
%! [mb, d] = MultibandPulse(base, [-6000 6000]);
%! assert(mb.RFphase, zeros(1, 400));
%! assert(mb.RFamp, base.RFamp .* 2 .* cos(2 * pi * 6000 * (((1:400) - 0.5) * 5e-6 - 1e-3)), 1e-9);
%! assert(d.peak, max(abs(mb.RFamp)));
%! assert(d.peakRatio <= 2 + 1e-12 && d.peakRatio > 1.9);
%! assert([mb.tp, mb.Gz], [base.tp, base.Gz]);
%! [~, e] = MultibandPulse(base, [-8000 0 8000]);
%! [q, f] = MultibandPulse(base, [-8000 0 8000], [0 0.73 4.87]);
%! assert(f.peak < 0.8 * e.peak);
%! assert(max(abs(q.RFamp)), f.peak);
%!error id=MultibandPulse:nargin MultibandPulse(HardPulse(90, 1e-3, 10))
%!error id=MultibandPulse:nargin MultibandPulse(HardPulse(90, 1e-3, 10), 100, 0, 1)
%!error id=MultibandPulse:nargout [a, b, c] = MultibandPulse(HardPulse(90, 1e-3, 10), 100)
%!error id=MultibandPulse:notStruct MultibandPulse(5, 100)
%!error id=MultibandPulse:missingField MultibandPulse(rmfield(HardPulse(90, 1e-3, 10), 'Gz'), 100)
%!error id=MultibandPulse:notDouble MultibandPulse(HardPulse(90, 1e-3, 10), 'a')
%!error id=MultibandPulse:tooShort MultibandPulse(HardPulse(90, 1e-3, 10), [])
%!error id=MultibandPulse:badShape MultibandPulse(HardPulse(90, 1e-3, 10), [1 2], 0)
%!error id=MultibandPulse:notFinite MultibandPulse(HardPulse(90, 1e-3, 10), [1 NaN])
%!error id=MultibandPulse:outOfRange MultibandPulse(HardPulse(90, 1e-3, 10), 5000)
%!error id=MultibandPulse:outOfRange MultibandPulse(HardPulse(90, 1e-3, 10), [100 -100 100])
