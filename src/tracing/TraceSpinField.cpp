// [Mx, My, Mz] = TraceSpinField(Bx, By, Bz, M, tp): one spin's magnetisation
// after every step of an effective field given as three rows, pure rotation,
// starting from M in column 0; tp the whole duration or one per step. The
// rows are read in place.

#include "mex.h"

#include "../host/gateway.h"
#include "../host/step_durations.h"
#include "../host/trajectory_rows.h"
#include "../host/values.h"
#include "trajectory.h"

namespace {

const char* const kPerStep = "(one per step)";

// tp: the whole duration of N equal steps, or one duration per step.
bloch::TimeGrid durations(const host::Call& call, bloch::Index N, bloch::StepLengths& store)
{
    const mxArray* tp = host::doubleArgument(call, 4, "tp");
    if (!host::isDurationRow(tp))
        return bloch::makeTimeGrid(host::checkedScalarArgument(call, 4, "tp", host::checkDuration),
                                   N);
    return host::readDurationRow(call, tp, N, "argument 5 (tp)", "Bx has columns", store);
}

void traceSpinField(const host::Call& call)
{
    call.expectArguments(5, "Bx, By, Bz, M, tp");
    call.expectResults(3);
    // N is the column count of Bx, as for RFamp; a 0 x n Bx has n columns
    // but no values, so every row is checked against N.
    const bloch::Index N = host::columnsArgument(call, 0, "Bx");
    const bloch::FieldRows B{host::samplesArgument(call, 0, "Bx", N, kPerStep),
                             host::samplesArgument(call, 1, "By", N, kPerStep),
                             host::samplesArgument(call, 2, "Bz", N, kPerStep)};
    const bloch::Vec3 M = host::vec3Argument(call, 3, "M");
    bloch::StepLengths lengths;
    const bloch::TimeGrid grid = durations(call, N, lengths);
    host::TrajectoryRows out = host::newTrajectoryRows(N);

    bloch::trace(B, grid, M, bloch::rotateOnly(), {out.data[0], out.data[1], out.data[2]},
                 host::interruptCheck());

    host::setTrajectory(call, out);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("TraceSpinField", nlhs, plhs, nrhs, prhs, traceSpinField);
}
