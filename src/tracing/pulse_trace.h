#pragma once

// The part that the three pulse-driven tracers share once they have read
// their arguments: the spin traced through its pulse with the step variant
// the tracer takes, written into new result rows and handed to the host as
// the call's three results (Mx, My, Mz). Included by their gateways alone.

#include "../host/interrupt.h"
#include "../host/trace_reader.h"
#include "../host/trajectory_rows.h"
#include "pulse_field.h"
#include "trajectory.h"

namespace tracing {

inline void tracePulse(const host::Call& call, const host::SpinTrace& in,
                       const bloch::TraceStep& step)
{
    const bloch::TimeGrid& grid = in.pulse.steps.grid;
    const bloch::PulseField B(in.pulse.steps, in.f, in.r);
    host::TrajectoryRows out = host::newTrajectoryRows(grid.N);
    bloch::trace(B.rows(), grid, in.M, step, {out.data[0], out.data[1], out.data[2]},
                 host::interruptCheck());
    host::setTrajectory(call, out);
}

}  // namespace tracing
