/*
 * Runs one design pass over the grid, pair by pair, summing the costs, then caps the waveform's
 * amplitude in place.
 */
#include "rf_design.h"

#include <cmath>

namespace bloch {

void limitAmplitude(const Waveform& w, double limit)
{
    for (Index j = 0; j < w.N; ++j) {
        const double m = std::sqrt(w.x[j] * w.x[j] + w.y[j] * w.y[j]);
        if (m > limit) {
            // Both parts shrink by one ratio, which keeps the phase: (3, 4) under a limit of 2.5
            // has m = 5 and becomes (1.5, 2).
            w.x[j] = (w.x[j] / m) * limit;
            w.y[j] = (w.y[j] / m) * limit;
        }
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
            // Scale factors run fastest in targets: with Ks = 3, i = 1 and o = 2 give entry 7.
            costSum += pairPass(w, grid.sc[i], grid.f[o], grid.targets[i + o * grid.Ks], settings,
                                psi, lambda);
            if (pacer)
                pacer->done(passWork + 1.0);
        }
    limitAmplitude(w, limit);
    return costSum;
}

}  // namespace bloch
