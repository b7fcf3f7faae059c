function [flip, tp, N, tbw, t] = shaped_arguments(fn, flip, tp, N, tbw)
  % The arguments of shaped pulse builder fn (flip, tp, N, tbw: arguments 1
  % to 4), each checked as pulse_argument does, in that order, and, asked
  % for, the centres t (1 x N, s) of its N equal steps, 0 at the pulse's
  % centre.
  flip = pulse_argument(fn, 1, 'flip', flip, 'any');
  tp = pulse_argument(fn, 2, 'tp', tp, 'positive');
  N = pulse_argument(fn, 3, 'N', N, 'count');
  tbw = pulse_argument(fn, 4, 'tbw', tbw, 'positive');
  if nargout > 4
    t = ((1:N) - 0.5) / N * tp - tp / 2;
  end
end
