#pragma once

// The design cost of a waveform as it stands, and its exact gradient, for
// optimisers that take their own steps (quasi-Newton, line searches):
//
//   J = (1/K) * sum over the K pairs of R^2  -  mu * dt * sum_j |w_j|^2,
//
// R the real overlap Re(conj(alpha)*T_up + conj(beta)*T_down) of the pair's
// end spinor (alpha, beta) with its target T. The spin of pair (sc, f) sees
// in step j the field (sc*x_j, sc*y_j, f) Hz, as in the gradient passes.
//
// The gradient differentiates the whole rotation of every step, not only
// its first-order part, so it holds for step angles of any size. With U_j
// the step's matrix, psi_j the state before step j and lambda_{j+1} the
// target carried back to the end of step j, R = Re(lambda_{j+1}^H U_j psi_j)
// for every j, and dR/dx_j = Re(lambda_{j+1}^H (dU_j/dx_j) psi_j).

#include "../index.h"
#include "../stop_check.h"
#include "rf_design.h"
#include "spinor.h"

namespace bloch {

// N complex samples in Hz, read only: x the real parts, y the imaginary ones.
struct Samples {
    const double* x = nullptr;
    const double* y = nullptr;
    Index N = 0;
};

// dJ/dx_j and dJ/dy_j, N of each, written by the kernels below.
struct Gradient {
    double* x = nullptr;
    double* y = nullptr;
};

// One pair's R, and (when g.x is not null) weight * d(R^2)/dx_j and
// weight * d(R^2)/dy_j added into g. psi is the caller's track of at least
// w.N steps: nothing is allocated here.
double pairOverlapGradient(const Samples& w, double sc, double f, const Spinor& target, double dt,
                           double weight, SpinorTrack& psi, const Gradient& g);

// The penalty mu*dt*sum|w_j|^2 that J subtracts, and its derivative with
// respect to one part v of a sample.
double designPenalty(const Samples& w, double dt, double mu);
inline double penaltyGradient(double v, double dt, double mu) { return -2.0 * mu * dt * v; }

// J for the whole grid, and (when g.x is not null) its gradient, every entry
// of g overwritten. One state track and one costate pass per pair, pair
// after pair: the reference that RfCostGradient's lanes and threads
// (cost_gradient_run.h) are held to. `pacer` is asked after every pair
// (where given); on Interrupted g is partway through the sum.
double designCostGradient(const Samples& w, const DesignGrid& grid, double dt, double mu,
                          SpinorTrack& psi, const Gradient& g, StopPacer* pacer = nullptr);

}  // namespace bloch
