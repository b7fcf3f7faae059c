% T1 = Inf and T2 = Inf mean no relaxation at all, through every function
% that relaxes, on the SIMD lanes and the scalar loop, on one thread and on
% every core, on equal steps and on steps of their own lengths:
%  - with both Inf, what M0 is changes nothing, to the bit (M0 of 1e17 did:
%    Mz - M0 + M0 rounded Mz away);
%  - through steps of no field, M stays as it is to the bit where T1 = Inf
%    (Mz) and where T2 = Inf (Mx, My), however large M0 is beside Mz (the
%    transverse part of RecordPrecession, which it carries in polar form,
%    to rounding).

N = 512;
n = 1037;          % lanes of several widths, chunks and a part
k = 0:N-1;
rf = make_pulse(3e-3, 150 * sin(0.004 * k), 0.001 * k, 2 * ones(1, N), ...
                -3 * cos(0.002 * k), ones(1, N));
off = make_pulse(3e-3, zeros(1, N), zeros(1, N), 2 * ones(1, N), -3 * cos(0.002 * k), ones(1, N));
empty = make_pulse(1, zeros(1, 1000));
% The same pulses on steps of their own lengths.
lengths = @(p) setfield(p, 'tp', p.tp * (0.5 + mod(0:numel(p.RFamp) - 1, 7)) / ...
                        sum(0.5 + mod(0:numel(p.RFamp) - 1, 7)));

rand('seed', 5); randn('seed', 5);
T = [rand(3, n) - 0.5; rand(3, n) - 0.5; 50 * randn(1, n); Inf(2, n); ones(1, n); ...
     1 + 0.1 * randn(1, n); 5 * randn(1, n); ones(1, n)];
Tc = complex(T, zeros(size(T)));
Tc(4:6, 1:3:n) = Tc(4:6, 1:3:n) + 1i * (rand(3, numel(1:3:n)) - 0.5);
T2 = [T(1:11, :); 0.5 - 0.2i * ones(1, n); T(12:13, :)];   % two channels
two = @(p) [p, setfield(p, 'RFphase', p.RFphase + 0.7)];

% name, function, table, the M0 row, the pulse made for the call from a pulse
% record, extra arguments after the pulse (a function of M0), result count
calls = {
  'SimEnsemble',           @SimEnsemble,           Tc, 10, @(p) p,  @(m0) {}, 1
  'SimEnsembleComplex',    @SimEnsembleComplex,    Tc, 10, @(p) p,  @(m0) {}, 1
  'SimEnsembleMultiTx',    @SimEnsembleMultiTx,    T2, 10, two,     @(m0) {}, 1
  'SimEnsembleIdeal',      @SimEnsembleIdeal,      Tc, 10, @(p) p,  @(m0) {}, 1
  'RecordEnsemble',        @RecordEnsemble,        Tc, 10, @(p) p,  @(m0) {}, 2
  'RecordEnsembleUniform', @RecordEnsembleUniform, T,  0,  @(p) p,  @(m0) {Inf, Inf, m0}, 2
  'RecordPrecession',      @RecordPrecession,      T,  10, @(p) p,  @(m0) {}, 3
};

for c = 1:size(calls, 1)
  [name, f, table, row, pulseOf, extra, nout] = calls{c, :};
  pulses = {rf, lengths(rf)};
  if strcmp(name, 'RecordPrecession')
    pulses = {off, lengths(off)};   % it plays no RF
  end
  for p = 1:2
    for threads = [1 0]
      ref = cell(1, nout);
      for m0 = [0 1 1e17 -3]
        t = table;
        if row > 0
          t(row, :) = m0;
        end
        out = cell(1, nout);
        [out{:}] = f(t, pulseOf(pulses{p}), extra(m0){:}, 'Threads', threads);
        out{1} = out{1}(4:6, :);
        if m0 == 0
          ref = out;
        else
          for r = 1:nout
            assert(isequal(out{r}, ref{r}), '%s, pulse %d, %d threads: result %d with M0 = %g differs', ...
                   name, p, threads, r, m0);
          end
        end
      end
    end
  end

  % Steps of no field: M to the bit where T1 and T2 are Inf, beside an M0
  % of 1e17 or an Mz of 1e-10; Mx and My where T2 alone is Inf.
  t = table;
  t(7, :) = 0;                      % no offset: no field at all
  if size(t, 1) > 13
    t(13, :) = 0;                   % B0 of two channels' table
  else
    t(12, :) = 0;
  end
  t(6, 1:2:n) = 1e-10;
  if row > 0
    t(row, :) = 1e17;
    t(row, 2:2:n) = 1;
  end
  m0 = 1e17;
  for p = {empty, lengths(empty)}
    for threads = [1 0]
      out = cell(1, nout);
      [out{:}] = f(t, pulseOf(p{1}), extra(m0){:}, 'Threads', threads);
      % RecordPrecession carries the transverse part in polar form: Mx and
      % My come back from it to rounding.
      kept = 4:6;
      if strcmp(name, 'RecordPrecession')
        kept = 6;
      end
      assert(isequal(out{1}(kept, :), t(kept, :)), '%s, %d threads: M moved without relaxation', ...
             name, threads);
      if ~any(strcmp(name, {'RecordEnsembleUniform', 'RecordPrecession'}))
        tT1 = t;
        tT1(8, :) = 0.5;            % T1 finite, T2 Inf
        out = cell(1, nout);
        [out{:}] = f(tT1, pulseOf(p{1}), extra(m0){:}, 'Threads', threads);
        assert(isequal(out{1}(4:5, :), t(4:5, :)), '%s, %d threads: Mx, My moved with T2 = Inf', ...
               name, threads);
      end
    end
  end
end

% TraceSpinDecay: with T1 = T2 = Inf every column is TraceSpin's, whatever
% M0 is; through steps of no field M stays to the bit.
for p = {rf, lengths(rf)}
  [x0, y0, z0] = TraceSpin(30, [0.1 -0.2 0.3], [0.3 0.4 1e-10], p{1});
  for m0 = [1 1e17 -3]
    [x, y, z] = TraceSpinDecay(30, [0.1 -0.2 0.3], [0.3 0.4 1e-10], p{1}, Inf, Inf, m0);
    assert(isequal([x; y; z], [x0; y0; z0]), 'TraceSpinDecay with M0 = %g: not TraceSpin''s', m0);
  end
end
for p = {empty, lengths(empty)}
  [x, y, z] = TraceSpinDecay(0, [0 0 0], [0 0 1], p{1}, Inf, Inf, 1e17);
  assert(isequal([x(end) y(end) z(end)], [0 0 1]));
  [x, y, z] = TraceSpinDecay(0, [0 0 0], [0.5 -0.25 1e-10], p{1}, Inf, Inf, 1);
  assert(isequal([x(end) y(end) z(end)], [0.5 -0.25 1e-10]));
  [x, y, z] = TraceSpinDecay(0, [0 0 0], [0.5 -0.25 1e-10], p{1}, 0.5, Inf, 1);
  assert(isequal([x(end) y(end)], [0.5 -0.25]));
end
