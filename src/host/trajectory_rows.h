#pragma once

// The three results of a single-spin tracer: real 1 x (N+1) rows holding Mx,
// My and Mz, made before the trace so that the kernel writes straight into
// their data.

#include "call.h"

namespace host {

struct TrajectoryRows {
    Owned rows[3];
    double* data[3];
};

TrajectoryRows newTrajectoryRows(Index N);

// Mx, My, Mz as results 1, 2, 3; those the caller did not ask for are dropped.
void setTrajectory(const Call& call, TrajectoryRows& rows);

}  // namespace host
