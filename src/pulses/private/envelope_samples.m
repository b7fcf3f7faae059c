function shape = envelope_samples(envelope, N)
  % envelope(u) at the centres of N equal steps, u = ((1:N) - 1/2)/N - 1/2
  % the fraction of the pulse from its centre (-1/2 to 1/2): in a form free
  % of tp, an envelope stays finite for every duration a double can hold.
  % Formed a run of steps at a time (step_runs).
  shape = zeros(1, N);
  for run = step_runs(N)
    k = run(1):run(2);
    shape(k) = envelope((k - 0.5) / N - 0.5);
  end
end
