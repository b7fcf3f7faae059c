function p = make_pulse(tp, RFamp, RFphase, Gx, Gy, Gz)
  % A pulse record; omitted waveforms are zero.
  N = numel(RFamp);
  if nargin < 3, RFphase = zeros(1, N); end
  if nargin < 4, Gx = zeros(1, N); end
  if nargin < 5, Gy = zeros(1, N); end
  if nargin < 6, Gz = zeros(1, N); end
  p = struct('tp', tp, 'RFamp', RFamp, 'RFphase', RFphase, 'Gx', Gx, ...
             'Gy', Gy, 'Gz', Gz);
end
