// [Mx, My, Mz] = TraceSpinReverse(f, r, M, pulse): the pulse run backwards
// from the final magnetisation M in column N, so that column 0 is the M the
// pulse would carry into it.

#include "mex.h"

#include "../host/gateway.h"
#include "../host/trace_reader.h"
#include "../host/trajectory_rows.h"
#include "pulse_field.h"
#include "trajectory.h"

namespace {

void traceSpinReverse(const host::Call& call)
{
    call.expectArguments(4, "f, r, M, pulse");
    call.expectResults(3);
    const host::SpinTrace in = host::readSpinTrace(call);
    const bloch::TimeGrid& grid = in.pulse.steps.grid;
    const bloch::PulseField B(in.pulse.steps, in.f, in.r);
    host::TrajectoryRows out = host::newTrajectoryRows(grid.N);

    bloch::trace(B.rows(), grid, in.M, bloch::rotateOnlyReverse(),
                 {out.data[0], out.data[1], out.data[2]}, host::interruptCheck());

    host::setTrajectory(call, out);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("TraceSpinReverse", nlhs, plhs, nrhs, prhs, traceSpinReverse);
}
