function runs = step_runs(N)
  % Steps 1..N in runs of at most 2^18, one column [first; last] per run.
  % A builder that forms a long pulse a run at a time keeps every statement
  % short: the host stops a call on Ctrl-C between statements, never inside
  % one operation on millions of values.
  first = 1:2 ^ 18:N;
  runs = [first; min(first + 2 ^ 18 - 1, N)];
end
