% The extensions take the instruction set BLOCH_LANES names (each set of
% src/core/simd/isa_list.h, or the widest below it this CPU runs) and every
% set gives the scalar loop's results through the host: SimEnsemble and
% RecordEnsemble on spins enough for several blocks of the widest lanes,
% with steps below and beyond 90 degrees.

list = fileread(fullfile(fileparts(mfilename('fullpath')), '..', '..', 'src', 'core', 'simd', 'isa_list.h'));
sets = regexp(list, '\n *X\([A-Za-z0-9]+, *([a-z0-9_]+),', 'tokens');
sets = cellfun(@(t) t{1}, sets, 'UniformOutput', false);
assert(numel(sets) >= 1, 'no instruction sets read from isa_list.h');

n = 37;
spins = repmat(make_spin(), 1, n);
for j = 1:n
  spins(j).r = [0.02 * j - 0.3, 0.01 * mod(j, 5), 0];
  spins(j).cs = 3 * j;
  spins(j).T1 = 0.5 + 0.01 * j;
  spins(j).T2 = 0.05 + 0.001 * j;
  spins(j).B1 = 0.9 + 0.005 * j;
end
N = 300;
k = 1:N;
% Gx turns the outer spins by up to 190 degrees a step in every other run
% of 25 steps.
pulse = make_pulse(4e-6, 400 * sin(k / 17), 0.3 * k / N, 40 * cos(k / 23) + 3e5 * (mod(k, 50) < 25), ...
                   2e3 * cos(k / 11), zeros(1, N));

old = getenv('BLOCH_LANES');
unwind_protect
  setenv('BLOCH_LANES', 'scalar');
  want = SimEnsemble(spins, pulse);
  [~, wantSignal] = RecordEnsemble(spins, pulse);
  for s = sets
    setenv('BLOCH_LANES', s{1});
    got = SimEnsemble(spins, pulse);
    [~, signal] = RecordEnsemble(spins, pulse);
    for j = 1:n
      assert(got(j).M, want(j).M, 1e-12);
    end
    assert(abs(signal - wantSignal) <= 1e-12 * n, 'the signal of %s', s{1});
  end
unwind_protect_cleanup
  setenv('BLOCH_LANES', old);
end_unwind_protect
