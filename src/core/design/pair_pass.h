#pragma once

// One gradient pass of the RF designer for one spin: the pair of an RF scale
// factor sc and a frequency offset f. The field of step j is
// (sc*x_j, sc*y_j, f) in Hz.
//
// The pass carries the spin from (1, 0) through the waveform (the state track
// psi), starts the costate from the target carried back through the whole
// rotation, and carries the costate forward through the same steps (lambda),
// so no inverse step is ever needed. At every step boundary j+1, with R the
// real overlap Re<psi|lambda>, -2*pi*sc*dt*R*gx and -2*pi*sc*dt*R*gy are, to
// first order in the step angle, the derivatives of R^2 with respect to x_j
// and y_j; the sample moves along them by kappa*dt*R*g and is pulled towards
// zero by the fraction 2*kappa*dt*mu. Sample j is rewritten as soon as its
// step has been taken, so the pass works on the waveform as it stood when the
// pass began.

#include "../index.h"
#include "spinor.h"

namespace bloch {

// N complex samples in Hz, read and rewritten in place: x the real parts
// (the x component of the RF), y the imaginary parts.
struct Waveform {
    double* x = nullptr;
    double* y = nullptr;
    Index N = 0;
};

struct PassSettings {
    double dt = 0.0;     // step length, s
    double kappa = 0.0;  // step size
    double mu = 0.0;     // power-penalty weight
};

// What a step boundary contributes, from the state P and the costate L there:
// R = Re(conj(P_up)*L_up + conj(P_down)*L_down), the real overlap;
// gx = -Im(conj(P_up)*L_down + conj(P_down)*L_up);
// gy = Re(conj(P_up)*L_down - conj(P_down)*L_up).
struct StepGradient {
    double R = 0.0;
    double gx = 0.0;
    double gy = 0.0;
};

inline StepGradient stepGradient(const Spinor& P, const Spinor& L)
{
    return {P.re0 * L.re0 + P.im0 * L.im0 + P.re1 * L.re1 + P.im1 * L.im1,
            (P.im0 * L.re1 - P.re0 * L.im1) + (P.im1 * L.re0 - P.re1 * L.im0),
            (P.re0 * L.re1 + P.im0 * L.im1) - (P.re1 * L.re0 + P.im1 * L.im0)};
}

// Fills psi and lambda (each made for at least w.N steps), rewrites all N
// samples and returns the pair's cost sum, 2*R^2 summed step by step. The
// tracks are the caller's, so a pass allocates nothing.
double pairPass(const Waveform& w, double sc, double f, const Spinor& target,
                const PassSettings& settings, SpinorTrack& psi, SpinorTrack& lambda);

// The state track of one pair: psi(0) is the identity and psi(j + 1) is
// psi(j) after step j, under sample j of (x, y) scaled by sc and the offset
// f. Returns psi(N), the pair's end spinor.
Spinor stateTrack(const double* x, const double* y, Index N, double sc, double f, double dt,
                  SpinorTrack& psi);

// The costate at the start: T multiplied by the inverse (the conjugate
// transpose) of the rotation [[alpha, -conj(beta)], [beta, conj(alpha)]]
// whose Cayley-Klein pair is `end`.
Spinor costateStart(const Spinor& end, const Spinor& target);

}  // namespace bloch
