#include "rf_design.h"

#include <cfloat>
#include <cmath>

namespace bloch {

namespace {

// Sets x + i*y to magnitude `limit`, keeping its phase: for an infinite sample
// the phase of (sign x, sign y) over its infinite parts.
void toLimit(double& x, double& y, double m, double limit)
{
    if (std::isinf(m) && (std::isinf(x) || std::isinf(y))) {
        x = std::isinf(x) ? std::copysign(1.0, x) : 0.0;
        y = std::isinf(y) ? std::copysign(1.0, y) : 0.0;
        m = std::hypot(x, y);
    }
    x = (x / m) * limit;
    y = (y / m) * limit;
}

}  // namespace

void limitAmplitude(const Waveform& w, double limit)
{
    for (Index j = 0; j < w.N; ++j) {
        double m = std::sqrt(w.x[j] * w.x[j] + w.y[j] * w.y[j]);
        // Beyond about 1.3e154 Hz the sum of squares overflows: scaled there.
        if (!(m <= DBL_MAX))
            m = std::hypot(w.x[j], w.y[j]);
        if (m > limit)
            toLimit(w.x[j], w.y[j], m, limit);
    }
}

double designIteration(const Waveform& w, const DesignGrid& grid, const PassSettings& settings,
                       double limit, SpinorTrack& psi, SpinorTrack& lambda,
                       StopPacer* pacer)
{
    // A pass takes each step three times: the state, the costate, the update.
    const double passWork = 3.0 * static_cast<double>(w.N);
    double costSum = 0.0;
    for (Index i = 0; i < grid.Ks; ++i)
        for (Index o = 0; o < grid.Kf; ++o) {
            costSum += pairPass(w, grid.sc[i], grid.f[o], grid.targets[i + o * grid.Ks], settings,
                                psi, lambda);
            if (pacer)
                pacer->done(passWork + 1.0);
        }
    limitAmplitude(w, limit);
    return costSum;
}

}  // namespace bloch
