// OptimizeRf(rf0, tp, f, sc, targets, iterations, kappa, report, limit, mu):
// improves a complex RF waveform by gradient passes so that every spin of the
// grid of scale factors by offsets ends on its target spinor.

#include "mex.h"

#include "../host/gateway.h"
#include "../host/results.h"
#include "../host/design_arguments.h"
#include "rf_design.h"

namespace {

void optimizeRf(const host::Call& call)
{
    call.expectArguments(10, "waveform, duration, offsets, scale factors, targets, iterations, "
                             "step size, report flag, amplitude limit, penalty weight");
    call.expectResults(1);
    host::DesignArguments a;
    host::readDesignArguments(call, a);

    host::Owned rf = host::newRow(a.N, true);
    const bloch::Waveform w{mxGetPr(rf.get()), mxGetPi(rf.get()), a.N};
    for (bloch::Index j = 0; j < a.N; ++j) {
        w.x[j] = a.re[j];
        w.y[j] = a.im ? a.im[j] : 0.0;
    }

    bloch::SpinorTrack psi(a.N), lambda(a.N);
    const bloch::PassSettings settings{a.tp / static_cast<double>(a.N), a.kappa, a.mu};
    const bloch::StopCheck interrupt = host::interruptCheck();
    bloch::StopPacer pacer(interrupt);
    // At least one iteration, whatever the count.
    for (long long iteration = 1;; ++iteration) {
        const double costSum =
            bloch::designIteration(w, a.grid, settings, a.limit, psi, lambda, &pacer);
        pacer.done(static_cast<double>(a.N) + 1.0);  // the limit on every sample
        if (a.report != 0)
            mexPrintf("Iteration %lld, cost %.5f \n", iteration,
                      bloch::meanCost(costSum, a.grid.Kf, a.grid.Ks));
        if (iteration >= a.iterations)
            break;
    }

    call.setResult(0, std::move(rf));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("OptimizeRf", nlhs, plhs, nrhs, prhs, optimizeRf);
}
