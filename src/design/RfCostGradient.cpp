// [cost, gradient] = RfCostGradient(rf, tp, f, sc, targets, mu, 'Threads', n,
// 'Progress', tf): the design cost of a waveform as it stands and its exact
// gradient with respect to the real and imaginary part of every sample;
// nothing is updated. The pairs go in lanes and over threads
// (cost_gradient_run.h), the same to the bit for every thread count.

#include <vector>

#include "mex.h"

#include "../calls/rf_designers.h"
#include "../host/design_arguments.h"
#include "../host/gateway.h"
#include "../host/results.h"
#include "../host/run_control.h"

namespace {

void rfCostGradient(const host::Call& call)
{
    const host::RunControl control(
        call, 6, "waveform, duration, offsets, scale factors, targets, penalty weight", {},
        host::Seeding::None);
    call.expectResults(2);
    host::DesignProblem a;
    host::readDesignProblem(call, a);
    const double mu = host::readPenaltyWeight(call, 5);

    // A real waveform has zero y; the kernels read both parts.
    std::vector<double> zeros(a.im ? 0 : a.N, 0.0);
    const bloch::Samples w{a.re, a.im ? a.im : zeros.data(), a.N};
    const double dt = a.N > 0 ? a.tp / static_cast<double>(a.N) : 0.0;

    // The costate passes are only run when the gradient is asked for.
    const bool wantGradient = call.slots() >= 2;
    std::vector<double> gx(wantGradient ? a.N : 0), gy(wantGradient ? a.N : 0);
    bloch::Gradient g;
    if (wantGradient)
        g = {gx.data(), gy.data()};
    bloch::ProgressClock clock;
    bloch::DesignRun run;
    run.threads = control.options().threads;
    run.hooks = control.hooks(clock);
    const std::vector<double> cost{calls::rfCostGradient(w, a.grid, dt, mu, g, run)};

    // Both results exist before either is handed over.
    host::Owned costOut = host::rowOf(cost);
    host::Owned gradientOut = wantGradient ? host::rowOf(gx, gy) : host::Owned();
    call.setResult(0, std::move(costOut));
    if (gradientOut)
        call.setResult(1, std::move(gradientOut));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("RfCostGradient", nlhs, plhs, nrhs, prhs, rfCostGradient);
}
