// OptimizeRf(rf0, tp, f, sc, targets, iterations, kappa, report, limit, mu):
// improves a complex RF waveform by gradient passes so that every spin of the
// grid of scale factors by offsets ends on its target spinor.

#include <vector>

#include "mex.h"

#include "../host/gateway.h"
#include "../host/results.h"
#include "../host/targets.h"
#include "../host/values.h"
#include "rf_design.h"

namespace {

struct Arguments {
    bloch::Index N = 0;
    const double* re = nullptr;  // starting waveform
    const double* im = nullptr;  // nullptr for a real one
    double tp = 0.0;
    bloch::DesignGrid grid;
    std::vector<bloch::Spinor> targets;
    long long iterations = 0;
    double kappa = 0.0;
    long long report = 0;
    double limit = 0.0;
    double mu = 0.0;
};

void readArguments(const host::Call& call, Arguments& a)
{
    a.N = host::columnsArgument(call, 0, "waveform");
    // N counts columns; an array of more columns than values (0 x 5) would
    // otherwise be read past its end.
    a.re = host::realArgument(call, 0, "waveform", a.N, "(one per column)");
    a.im = host::imagArgument(call, 0);
    a.tp = host::scalarArgument(call, 1, "duration");
    // Without a pair the reported cost would be 0/0: at least one of each.
    const mxArray* offsets = host::doubleArgument(call, 2, "offsets");
    a.grid.Kf = static_cast<bloch::Index>(mxGetNumberOfElements(offsets));
    a.grid.f = host::realArgument(call, 2, "offsets", a.grid.Kf > 0 ? a.grid.Kf : 1);
    const mxArray* scales = host::doubleArgument(call, 3, "scale factors");
    a.grid.Ks = static_cast<bloch::Index>(mxGetNumberOfElements(scales));
    a.grid.sc = host::realArgument(call, 3, "scale factors", a.grid.Ks > 0 ? a.grid.Ks : 1);
    a.targets = host::readTargets(call, 4, "targets", a.grid.Ks, a.grid.Kf,
                                  "one row per scale factor, one column per offset");
    a.grid.targets = a.targets.data();
    a.iterations = host::truncatedArgument(call, 5, "iterations");
    a.kappa = host::scalarArgument(call, 6, "step size");
    a.report = host::truncatedArgument(call, 7, "report flag");
    a.limit = host::scalarArgument(call, 8, "amplitude limit");
    // A negative limit would flip the phase of every sample and turn zero
    // samples into 0/0.
    if (!(a.limit >= 0.0))
        call.fail("outOfRange", "argument 9 (amplitude limit) is %g, a limit of 0 Hz or more is needed",
                  a.limit);
    a.mu = host::scalarArgument(call, 9, "penalty weight");
}

void optimizeRf(const host::Call& call)
{
    call.expectArguments(10, "waveform, duration, offsets, scale factors, targets, iterations, "
                             "step size, report flag, amplitude limit, penalty weight");
    call.expectResults(1);
    Arguments a;
    readArguments(call, a);

    host::Owned rf = host::newRow(a.N, true);
    const bloch::Waveform w{mxGetPr(rf.get()), mxGetPi(rf.get()), a.N};
    for (bloch::Index j = 0; j < a.N; ++j) {
        w.x[j] = a.re[j];
        w.y[j] = a.im ? a.im[j] : 0.0;
    }

    bloch::SpinorTrack psi(a.N), lambda(a.N);
    const bloch::PassSettings settings{a.tp / static_cast<double>(a.N), a.kappa, a.mu};
    // At least one iteration, whatever the count.
    for (long long iteration = 1;; ++iteration) {
        const double costSum = bloch::designIteration(w, a.grid, settings, a.limit, psi, lambda);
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
