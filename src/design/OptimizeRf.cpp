// OptimizeRf(rf0, tp, f, sc, targets, iterations, kappa, report, limit, mu):
// improves a complex RF waveform by gradient passes so that every spin of the
// grid of scale factors by offsets ends on its target spinor.

#include "mex.h"

#include <cmath>
#include <vector>

#include "../host/gateway.h"
#include "../host/results.h"
#include "../host/design_arguments.h"
#include "../core/design/design_range.h"
#include "../core/design/rf_design.h"

namespace {

void optimizeRf(const host::Call& call)
{
    call.expectArguments(10, "waveform, duration, offsets, scale factors, targets, iterations, "
                             "step size, report flag, amplitude limit, penalty weight");
    call.expectResults(1);
    host::DesignArguments a;
    host::readDesignArguments(call, a);

    std::vector<double> x(a.N), y(a.N);
    const bloch::Waveform w{x.data(), y.data(), a.N};
    for (bloch::Index j = 0; j < a.N; ++j) {
        w.x[j] = a.re[j];
        w.y[j] = a.im ? a.im[j] : 0.0;
    }

    bloch::SpinorTrack psi(a.N), lambda(a.N);
    const bloch::PassSettings settings{a.tp / static_cast<double>(a.N), a.kappa, a.mu};
    const bloch::StopCheck interrupt = host::interruptCheck();
    bloch::StopPacer pacer(interrupt);
    // The waveform as given, to say why where the first iteration ends
    // beyond the double range.
    const std::vector<double> x0 = x, y0 = y;
    // At least one iteration, whatever the count.
    for (long long iteration = 1;; ++iteration) {
        const double costSum =
            bloch::designIteration(w, a.grid, settings, a.limit, psi, lambda, &pacer);
        pacer.done(static_cast<double>(a.N) + 1.0);  // the limit on every sample
        if (!std::isfinite(costSum) || !bloch::allFinite(x.data(), a.N) ||
            !bloch::allFinite(y.data(), a.N))
            bloch::explainIterationFault(x0.data(), y0.data(), w, a.grid, settings, iteration);
        if (a.report != 0)
            mexPrintf("Iteration %lld, cost %.5f \n", iteration,
                      bloch::meanCost(costSum, a.grid.Kf, a.grid.Ks));
        if (iteration >= a.iterations)
            break;
    }

    call.setResult(0, host::rowOf(x, y));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("OptimizeRf", nlhs, plhs, nrhs, prhs, optimizeRf);
}
