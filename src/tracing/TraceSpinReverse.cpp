// [Mx, My, Mz] = TraceSpinReverse(f, r, M, pulse): the pulse run backwards
// from the final magnetisation M in column N, so that column 0 is the M the
// pulse would carry into it.

#include "mex.h"

#include "../host/gateway.h"
#include "pulse_trace.h"

namespace {

void traceSpinReverse(const host::Call& call)
{
    call.expectArguments(4, "f, r, M, pulse");
    call.expectResults(3);
    tracing::tracePulse(call, host::readSpinTrace(call), bloch::rotateOnlyReverse());
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("TraceSpinReverse", nlhs, plhs, nrhs, prhs, traceSpinReverse);
}
