/*
 * Allocates the result rows before a trace and hands them over after it.
 */
#include "trajectory_rows.h"

#include "results.h"

namespace host {

TrajectoryRows newTrajectoryRows(Index N)
{
    TrajectoryRows t;
    for (int c = 0; c < 3; ++c) {
        t.rows[c] = newRow(N + 1, false);
        t.data[c] = realValues(t.rows[c].get());
    }
    return t;
}

void setTrajectory(const Call& call, TrajectoryRows& rows)
{
    // Ownership moves out here, so call this once, after the last write through data.
    for (int c = 0; c < 3; ++c)
        call.setResult(c, std::move(rows.rows[c]));
}

}  // namespace host
