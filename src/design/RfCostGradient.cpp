// [cost, gradient] = RfCostGradient(rf, tp, f, sc, targets, mu): the design
// cost of a waveform as it stands and its exact gradient with respect to the
// real and imaginary part of every sample; nothing is updated.

#include <vector>

#include "mex.h"

#include "../host/design_arguments.h"
#include "../host/gateway.h"
#include "../host/interrupt.h"
#include "../host/results.h"
#include "cost_gradient.h"

namespace {

void rfCostGradient(const host::Call& call)
{
    call.expectArguments(6, "waveform, duration, offsets, scale factors, targets, penalty weight");
    call.expectResults(2);
    host::DesignProblem a;
    host::readDesignProblem(call, a);
    const double mu = host::readPenaltyWeight(call, 5);

    // A real waveform has zero y; the kernels read both parts.
    std::vector<double> zeros(a.im ? 0 : a.N, 0.0);
    const bloch::Samples w{a.re, a.im ? a.im : zeros.data(), a.N};
    const double dt = a.N > 0 ? a.tp / static_cast<double>(a.N) : 0.0;
    bloch::SpinorTrack psi(a.N);

    host::Owned cost = host::newRow(1, false);
    // The costate passes are only run when the gradient is asked for.
    host::Owned gradient;
    bloch::Gradient g;
    if (call.slots() >= 2) {
        gradient = host::newRow(a.N, true);
        g = {mxGetPr(gradient.get()), mxGetPi(gradient.get())};
    }
    const bloch::StopCheck interrupt = host::interruptCheck();
    bloch::StopPacer pacer(interrupt);
    mxGetPr(cost.get())[0] = bloch::designCostGradient(w, a.grid, dt, mu, psi, g, &pacer);

    call.setResult(0, std::move(cost));
    if (gradient)
        call.setResult(1, std::move(gradient));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("RfCostGradient", nlhs, plhs, nrhs, prhs, rfCostGradient);
}
