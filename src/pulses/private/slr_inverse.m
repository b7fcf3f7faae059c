function rf = slr_inverse(a, b, dt)
  % The RF (Hz, complex: amplitude and phase, 1 x N) whose N steps of dt
  % carry out the rotation of Cayley-Klein polynomials A(z) = sum a(k+1)*z^k
  % and B(z) = sum b(k+1)*z^k, z = exp(-2i*pi*f*dt), in the hard-pulse
  % model: each step an RF rotation, then free precession for dt. In the
  % toolbox's sense of rotation a step of RF rf(j) (phase psi) has the
  % spinor [cos(theta/2), 1i*exp(1i*psi)*sin(theta/2)], theta =
  % 2*pi*|rf(j)|*dt, and the precession multiplies B by z; so after the
  % steps, beta = z*B(z), and B's constant term belongs to the last step.
  % The steps are peeled off from the last: each rotation is the one that
  % clears the constant term of B, and removing it lowers both degrees by
  % one. Exact in the hard-pulse model, to rounding.
  N = numel(b);
  rf = zeros(1, N);
  a = a(:).';
  b = b(:).';
  for j = N:-1:1
    t = b(1) / a(1);
    c = 1 / sqrt(1 + abs(t) ^ 2);       % cos(theta/2)
    s = c * t;                          % 1i*exp(1i*psi)*sin(theta/2)
    theta = 2 * atan2(abs(s), c);
    rf(j) = theta / (2 * pi * dt) * (-1i * s / max(abs(s), realmin));
    % The inverse of the step: R' = [c, conj(s); -s, c] on (alpha, B).
    an = c * a + conj(s) * b;
    bn = -s * a + c * b;
    a = an(1:end - 1);
    b = bn(2:end);
  end
end
