// [Mx, My, Mz] = TraceSpin(f, r, M, pulse): one spin's magnetisation after
// every step of the pulse, pure rotation, starting from M in column 0.

#include "mex.h"

#include "../host/gateway.h"
#include "../host/trace_reader.h"
#include "../host/trajectory_rows.h"
#include "pulse_field.h"
#include "trajectory.h"

namespace {

void traceSpin(const host::Call& call)
{
    call.expectArguments(4, "f, r, M, pulse");
    call.expectResults(3);
    const host::SpinTrace in = host::readSpinTrace(call);
    const bloch::TimeGrid& grid = in.pulse.steps.grid;
    const bloch::PulseField B(in.pulse.steps, in.f, in.r);
    host::TrajectoryRows out = host::newTrajectoryRows(grid.N);

    bloch::trace(B.rows(), grid, in.M, bloch::rotateOnly(),
                 {out.data[0], out.data[1], out.data[2]}, host::interruptCheck());

    host::setTrajectory(call, out);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("TraceSpin", nlhs, plhs, nrhs, prhs, traceSpin);
}
