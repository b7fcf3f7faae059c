// [Mx, My, Mz] = TraceSpinDecay(f, r, M, pulse, T1, T2, M0): as TraceSpin, with
// relaxation after the rotation of every step.

#include "mex.h"

#include "../host/gateway.h"
#include "../host/values.h"
#include "pulse_trace.h"

namespace {

void traceSpinDecay(const host::Call& call)
{
    call.expectArguments(7, "f, r, M, pulse, T1, T2, M0");
    call.expectResults(3);
    const host::SpinTrace in = host::readSpinTrace(call);
    const double T1 = host::checkedScalarArgument(call, 4, "T1", host::checkRelaxationTime);
    const double T2 = host::checkedScalarArgument(call, 5, "T2", host::checkRelaxationTime);
    const double M0 = host::scalarArgument(call, 6, "M0");

    tracing::tracePulse(call, in, bloch::rotateAndRelax(T1, T2, M0));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("TraceSpinDecay", nlhs, plhs, nrhs, prhs, traceSpinDecay);
}
