// [Mx, My, Mz] = TraceSpin(f, r, M, pulse): one spin's magnetisation after
// every step of the pulse, pure rotation, starting from M in column 0.

#include "mex.h"

#include "../host/gateway.h"
#include "pulse_trace.h"

namespace {

void traceSpin(const host::Call& call)
{
    call.expectArguments(4, "f, r, M, pulse");
    call.expectResults(3);
    tracing::tracePulse(call, host::readSpinTrace(call), bloch::rotateOnly());
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("TraceSpin", nlhs, plhs, nrhs, prhs, traceSpin);
}
