/*
 * Runs one pair through the waveform twice and corrects the samples in place. The first pass
 * records the state after every step; its end spinor and the target give the costate's start. The
 * second carries the costate forward over the same steps, changing each sample once both tracks
 * have used it.
 */
#include "pair_pass.h"

#include <cmath>

#include "../field_sample.h"
#include "spinor_step.h"

namespace bloch {

// Applies the conjugate transpose of the whole waveform's rotation to the target, so `end` must
// have started from (1, 0). An end equal to a unit target gives (1, 0) back.
Spinor costateStart(const Spinor& end, const Spinor& target)
{
    const double ar = end.re0, ai = end.im0;        // alpha
    const double br = end.re1, bi = end.im1;        // beta
    const double ur = target.re0, ui = target.im0;  // T_up
    const double dr = target.re1, di = target.im1;  // T_down
    // up = conj(alpha)*T_up + conj(beta)*T_down, down = alpha*T_down - beta*T_up
    return {(ar * ur + ai * ui) + (br * dr + bi * di), (ar * dr - ai * di) - (br * ur - bi * ui),
            (ar * ui - ai * ur) + (br * di - bi * dr), (ar * di + ai * dr) - (br * ui + bi * ur)};
}

// Fills N + 1 entries: psi(0) is the start, psi(j + 1) the state after sample j.
Spinor stateTrack(const double* x, const double* y, Index N, double sc, double f, double dt,
                  SpinorTrack& psi)
{
    Spinor X{1.0, 0.0, 0.0, 0.0};
    psi.set(0, X);
    for (Index j = 0; j < N; ++j) {
        X = spinorStep(X, FieldSample{sc * x[j], sc * y[j], f}, dt);
        psi.set(j + 1, X);
    }
    return X;
}

double pairPass(const Waveform& w, double sc, double f, const Spinor& target,
                const PassSettings& settings, SpinorTrack& psi, SpinorTrack& lambda)
{
    const Index N = w.N;
    const double dt = settings.dt;

    const Spinor X = stateTrack(w.x, w.y, N, sc, f, dt, psi);
    Spinor L = costateStart(X, target);
    lambda.set(0, L);
    const double gradientStep = settings.kappa * dt;
    const double shrink = 2.0 * settings.kappa * dt * settings.mu;
    const double n = static_cast<double>(N);
    double cost = 0.0;
    for (Index j = 0; j < N; ++j) {
        // The costate steps with sample j as the state track saw it.
        L = spinorStep(L, FieldSample{sc * w.x[j], sc * w.y[j], f}, dt);
        lambda.set(j + 1, L);
        // Both spinors after step j, not before it.
        const StepGradient g = stepGradient(psi.at(j + 1), L);
        const double x = w.x[j];
        const double y = w.y[j];
        // The penalty's pull scales the old sample: shrink = 0.01 alone takes 200 to 198.
        w.x[j] = x - gradientStep * g.R * g.gx - shrink * x;
        w.y[j] = y - gradientStep * g.R * g.gy - shrink * y;
        const double twoR = 2.0 * std::fabs(g.R);
        // Adds 2R^2/N, so R = 0.5 at every step sums to 0.5; the penalty is left out.
        cost += twoR * twoR * 0.5 / n;
    }
    return cost;
}

}  // namespace bloch
