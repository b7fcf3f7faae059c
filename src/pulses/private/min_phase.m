function a = min_phase(magnitude, n)
  % The first n coefficients a(1..n) of the minimum-phase sequence whose
  % spectrum sum(a(k+1)*exp(-1i*w*k)) has the given magnitude at the
  % frequencies w = 2*pi*(0:L-1)/L (L = numel(magnitude), a power of 2 well
  % beyond n): the causal part of the cepstrum of log(magnitude), doubled,
  % gives the phase that belongs to that magnitude (the Hilbert transform).
  % The magnitude must be positive; long grids keep the cepstrum's aliasing
  % far below rounding.
  L = numel(magnitude);
  c = real(ifft(log(magnitude(:).')));
  fold = [1, 2 * ones(1, L / 2 - 1), 1, zeros(1, L / 2 - 1)];
  spectrum = exp(fft(c .* fold));
  a = ifft(spectrum);
  a = a(1:n);
end
