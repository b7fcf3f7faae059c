// [Mx, My, Mz] = TraceSpinDecay(f, r, M, pulse, T1, T2, M0): as TraceSpin, with
// relaxation after the rotation of every step.

#include "mex.h"

#include "../host/gateway.h"
#include "../host/trace_reader.h"
#include "../host/trajectory_rows.h"
#include "../host/values.h"
#include "pulse_field.h"
#include "trajectory.h"

namespace {

void traceSpinDecay(const host::Call& call)
{
    call.expectArguments(7, "f, r, M, pulse, T1, T2, M0");
    call.expectResults(3);
    const host::SpinTrace in = host::readSpinTrace(call);
    const double T1 = host::checkedScalarArgument(call, 4, "T1", host::checkRelaxationTime);
    const double T2 = host::checkedScalarArgument(call, 5, "T2", host::checkRelaxationTime);
    const double M0 = host::scalarArgument(call, 6, "M0");
    const bloch::TimeGrid& grid = in.pulse.steps.grid;
    const bloch::PulseField B(in.pulse.steps, in.f, in.r);
    host::TrajectoryRows out = host::newTrajectoryRows(grid.N);

    // Every step has the same dt, so the decay factors are the same for all.
    const bloch::RelaxFactors E = bloch::makeRelaxFactors(grid.dt, T1, T2);
    bloch::trace(B.rows(), grid, in.M, bloch::rotateAndRelax(E, M0),
                 {out.data[0], out.data[1], out.data[2]}, host::interruptCheck());

    host::setTrajectory(call, out);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("TraceSpinDecay", nlhs, plhs, nrhs, prhs, traceSpinDecay);
}
