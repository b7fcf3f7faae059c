/*
 * Drives the design kernels and turns a non-finite result into an explained fault. The passes
 * update the waveform in place, so a copy of the starting samples is kept for the explanation,
 * while the single cost evaluation leaves its waveform alone and can skip the gradient.
 */
#include "rf_designers.h"

#include <cmath>
#include <vector>

#include "../core/design/design_range.h"

namespace calls {

void optimizeRf(const bloch::Waveform& w, const bloch::DesignGrid& grid, const RfPasses& passes,
                const bloch::StopCheck& interrupt,
                const std::function<void(long long iteration, double cost)>& report)
{
    // Both tracks are allocated once and reused by the iterations.
    bloch::SpinorTrack psi(w.N), lambda(w.N);
    bloch::StopPacer pacer(interrupt);
    // The waveform as given, to say why where the first iteration ends
    // beyond the double range.
    const std::vector<double> x0(w.x, w.x + w.N), y0(w.y, w.y + w.N);
    // The count is tested at the end of the body, so iterations = 0 still runs one pass and 3 runs
    // three.
    for (long long iteration = 1;; ++iteration) {
        const double costSum =
            bloch::designIteration(w, grid, passes.settings, passes.limit, psi, lambda, &pacer);
        pacer.done(static_cast<double>(w.N) + 1.0);  // the limit on every sample
        if (!std::isfinite(costSum) || !bloch::allFinite(w.x, w.N) || !bloch::allFinite(w.y, w.N))
            bloch::explainIterationFault(x0.data(), y0.data(), w, grid, passes.settings,
                                         iteration);
        if (report)
            report(iteration, bloch::meanCost(costSum, grid.Kf, grid.Ks));
        if (iteration >= passes.iterations)
            break;
    }
}

double rfCostGradient(const bloch::Samples& w, const bloch::DesignGrid& grid, double dt, double mu,
                      const bloch::Gradient& g, const bloch::DesignRun& run)
{
    const double cost = bloch::designCostGradientRun(w, grid, dt, mu, g, run);
    const bool gradient = g.x != nullptr;
    // A null g.x asks for the cost alone, and then neither gradient array is scanned.
    if (!std::isfinite(cost) ||
        (gradient && !(bloch::allFinite(g.x, w.N) && bloch::allFinite(g.y, w.N))))
        bloch::explainCostFault(w, grid, dt, mu, cost, g);
    return cost;
}

}  // namespace calls
