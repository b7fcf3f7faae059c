// OptimizeRf(rf0, tp, f, sc, targets, iterations, kappa, report, limit, mu):
// improves a complex RF waveform by gradient passes so that every spin of the
// grid of scale factors by offsets ends on its target spinor.

#include "mex.h"

#include <functional>
#include <vector>

#include "../host/gateway.h"
#include "../host/results.h"
#include "../host/design_arguments.h"
#include "../calls/rf_designers.h"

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
    const calls::RfPasses passes{a.iterations,
                                 {a.tp / static_cast<double>(a.N), a.kappa, a.mu}, a.limit};
    std::function<void(long long, double)> report;
    if (a.report != 0)
        report = [](long long iteration, double cost) {
            mexPrintf("Iteration %lld, cost %.5f \n", iteration, cost);
        };
    calls::optimizeRf(w, a.grid, passes, host::interruptCheck(), report);

    call.setResult(0, host::rowOf(x, y));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("OptimizeRf", nlhs, plhs, nrhs, prhs, optimizeRf);
}
