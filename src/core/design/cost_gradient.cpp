#include "cost_gradient.h"

#include "../constants.h"
#include "../field_sample.h"
#include "pair_pass.h"
#include "spinor_step.h"

namespace bloch {

namespace {

// dR/dv for the step's matrix U = exp(-i v.sigma), v = h*n: with
//   dU/dv_k = -s*n_k*I - i*(s/h)*sigma_k - i*n_k*(c - s/h)*(n.sigma),
// Re(lambda^H dU/dv_k psi) = -(s*n_k*O + (s/h)*S_k + n_k*(c - s/h)*(n.S)),
// with O = Re(lambda^H psi) and S_k = Re(i*lambda^H sigma_k psi). Only the x
// and y components are asked for, but n.S needs S_z as well.
struct OverlapDerivative {
    double x = 0.0;
    double y = 0.0;
};

OverlapDerivative overlapDerivative(const SpinorRotation& r, const Spinor& P, const Spinor& L)
{
    // conj(L_up)*P_down, conj(L_down)*P_up, conj(L_up)*P_up, conj(L_down)*P_down
    const double udr = L.re0 * P.re1 + L.im0 * P.im1, udi = L.re0 * P.im1 - L.im0 * P.re1;
    const double dur = L.re1 * P.re0 + L.im1 * P.im0, dui = L.re1 * P.im0 - L.im1 * P.re0;
    const double uur = L.re0 * P.re0 + L.im0 * P.im0, uui = L.re0 * P.im0 - L.im0 * P.re0;
    const double ddr = L.re1 * P.re1 + L.im1 * P.im1, ddi = L.re1 * P.im1 - L.im1 * P.re1;
    const double O = uur + ddr;
    const double Sx = -(udi + dui);
    const double Sy = udr - dur;
    const double Sz = -(uui - ddi);
    // s/h -> 1 as the step angle goes to 0, where the step is the identity.
    const double sinc = r.h != 0.0 ? r.s / r.h : 1.0;
    const double nS = (r.c - sinc) * (r.nx * Sx + r.ny * Sy + r.nz * Sz);
    return {-(r.s * r.nx * O + sinc * Sx + r.nx * nS), -(r.s * r.ny * O + sinc * Sy + r.ny * nS)};
}

}  // namespace

double pairOverlapGradient(const Samples& w, double sc, double f, const Spinor& target, double dt,
                           double weight, SpinorTrack& psi, const Gradient& g)
{
    const Index N = w.N;
    const Spinor X = stateTrack(w.x, w.y, N, sc, f, dt, psi);
    // The costate's up component is conj(alpha)*T_up + conj(beta)*T_down.
    Spinor L = costateStart(X, target);
    const double R = L.re0;
    if (g.x == nullptr)
        return R;

    // v = (theta/2)*n = -pi*dt*B, and B = (sc*x_j, sc*y_j, f):
    // dv/dx_j = -pi*dt*sc along x, likewise for y.
    const double scale = weight * 2.0 * R * (-kPi * dt * sc);
    for (Index j = 0; j < N; ++j) {
        const SpinorRotation r = spinorRotation(FieldSample{sc * w.x[j], sc * w.y[j], f}, dt);
        L = rotateSpinor(r, L);  // now lambda_{j+1}
        const OverlapDerivative d = overlapDerivative(r, psi.at(j), L);
        g.x[j] += scale * d.x;
        g.y[j] += scale * d.y;
    }
    return R;
}

double designCostGradient(const Samples& w, const DesignGrid& grid, double dt, double mu,
                          SpinorTrack& psi, const Gradient& g, StopPacer* pacer)
{
    const Index N = w.N;
    if (g.x != nullptr)
        for (Index j = 0; j < N; ++j) {
            g.x[j] = penaltyGradient(w.x[j], dt, mu);
            g.y[j] = penaltyGradient(w.y[j], dt, mu);
        }
    const double weight = 1.0 / (static_cast<double>(grid.Ks) * static_cast<double>(grid.Kf));
    // A pair takes each step once for the state, and with the gradient once
    // more for the costate and once for the derivative.
    const double pairWork = (g.x != nullptr ? 3.0 : 1.0) * static_cast<double>(N) + 1.0;
    double overlap = 0.0;
    for (Index i = 0; i < grid.Ks; ++i)
        for (Index o = 0; o < grid.Kf; ++o) {
            const double R = pairOverlapGradient(w, grid.sc[i], grid.f[o],
                                                 grid.targets[i + o * grid.Ks], dt, weight, psi, g);
            overlap += R * R;
            if (pacer)
                pacer->done(pairWork);
        }
    return overlap * weight - designPenalty(w, dt, mu);
}

double designPenalty(const Samples& w, double dt, double mu)
{
    double power = 0.0;
    for (Index j = 0; j < w.N; ++j)
        power += w.x[j] * w.x[j] + w.y[j] * w.y[j];
    // Without samples there is no penalty (and dt may be tp/0); with mu = 0
    // there is none either, also where the sum of squares overflows.
    return w.N > 0 && mu != 0.0 ? mu * dt * power : 0.0;
}

}  // namespace bloch
