#pragma once

// One spin traced step by step: column k of a trajectory is its magnetisation
// after k steps of the field, k = 0 .. N. The given magnetisation stands in
// column 0 (tracing forwards) or in column N (tracing backwards) and is copied
// unchanged; every other column is one rotation step from its neighbour.

#include "../core/field_sample.h"
#include "../core/index.h"
#include "../core/relax_factors.h"
#include "../core/stop_check.h"
#include "../core/time_grid.h"
#include "../core/vec3.h"

namespace bloch {

// Three rows of N + 1 doubles (Mx, My, Mz) owned by the caller: the gateways
// pass the data of their result rows, so the trace is written where the host
// will read it.
struct Trajectory {
    double* Mx;
    double* My;
    double* Mz;

    void set(Index k, const Vec3& M) const
    {
        Mx[k] = M.x;
        My[k] = M.y;
        Mz[k] = M.z;
    }
};

// The field of N steps as three rows of N values, Hz.
struct FieldRows {
    const double* bx;
    const double* by;
    const double* bz;

    FieldSample operator[](Index k) const { return {bx[k], by[k], bz[k]}; }
};

// The rotation step a trace takes in every step.
struct TraceStep {
    enum Kind { RotateOnly, RotateOnlyReverse, RotateAndRelax };
    Kind kind = RotateOnly;
    double T1 = 0.0;  // s, RotateAndRelax only
    double T2 = 0.0;  // s, RotateAndRelax only
    double M0 = 0.0;  // RotateAndRelax only
};

// Pure rotation, forwards from column 0.
inline TraceStep rotateOnly() { return {TraceStep::RotateOnly}; }

// Pure rotation undone step by step, backwards from column N: the trace that a
// forward rotate-only trace would carry into the given magnetisation.
inline TraceStep rotateOnlyReverse() { return {TraceStep::RotateOnlyReverse}; }

// Rotation then relaxation towards M0, forwards from column 0; the decay
// factors of each distinct step length are formed once (each step's as it is
// taken where no length repeats: TimeGrid::lengthsRepeat).
inline TraceStep rotateAndRelax(double T1, double T2, double M0)
{
    return {TraceStep::RotateAndRelax, T1, T2, M0};
}

// Fills all N + 1 columns of `out` (N = grid.N) from `given` under the N field
// samples of `B`, step k lasting grid.stepLength(k).
void trace(const FieldRows& B, const TimeGrid& grid, const Vec3& given, const TraceStep& step,
           const Trajectory& out, const StopCheck& stop = {});

}  // namespace bloch
