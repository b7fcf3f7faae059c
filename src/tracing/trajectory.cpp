#include "trajectory.h"

#include <cstdio>
#include <vector>

#include "../core/field_range.h"
#include "../core/rotation_step.h"

namespace bloch {

namespace {

// Column k from column k - 1 alone, with field sample k - 1: step(M, B, k - 1).
template <class Step>
void traceForward(const FieldRows& B, Index N, Vec3 M, const Trajectory& out, Step step,
                  const StopCheck& stop)
{
    StopPacer pacer(stop);
    out.set(0, M);
    forEachRun(N, pacer, [&](Index k0, Index k1) {
        Vec3 m = M;  // in registers for the run, not through the captured M
        for (Index k = k0 + 1; k <= k1; ++k) {
            m = step(m, B[k - 1], k - 1);
            out.set(k, m);
        }
        M = m;
    });
}

// Column k - 1 from column k alone: the reverse of forward step k - 1.
void traceBackward(const FieldRows& B, const TimeGrid& grid, Vec3 M, const Trajectory& out,
                   const StopCheck& stop)
{
    StopPacer pacer(stop);
    out.set(grid.N, M);
    // Runs from the end: run [k0, k1) takes columns N - k0 down to N - k1.
    forEachRun(grid.N, pacer, [&](Index k0, Index k1) {
        Vec3 m = M;
        for (Index k = grid.N - k0; k > grid.N - k1; --k) {
            m = rotationStepReverse(m, B[k - 1], grid.stepLength(k - 1));
            out.set(k - 1, m);
        }
        M = m;
    });
}

// A trace whose far end is NaN or infinite met a step no double can take
// (see field_range.h): the first such step in the order traced is reported.
void checkTraceRange(const FieldRows& B, const TimeGrid& grid, const Trajectory& out,
                     bool backward)
{
    const Index end = backward ? 0 : grid.N;
    if (finite3(out.Mx[end], out.My[end], out.Mz[end]))
        return;
    for (Index j = 0; j < grid.N; ++j) {
        const Index k = backward ? grid.N - 1 - j : j;
        const FieldSample b = B[k];
        FieldFault f;
        // Only bz is ever formed here (offset + r.G, for the pulse tracers).
        if (!std::isfinite(b.bx))
            f = {"bx", b.bx};
        else if (!std::isfinite(b.by))
            f = {"by", b.by};
        else if (!std::isfinite(b.bz))
            f = {"bz = offset + r.G", b.bz};
        else if (!std::isfinite(stepAngle(-kTwoPi, fieldMagnitude(b.bx, b.by, b.bz),
                                          grid.stepLength(k))))
            f = {"the step angle 2*pi*|B|*dt", HUGE_VAL};
        if (f.name) {
            char where[48];
            std::snprintf(where, sizeof where, "step %lld", static_cast<long long>(k + 1));
            throwFieldFault(where, f);
        }
    }
    throwFieldFault("the trace", {});
}

}  // namespace

void trace(const FieldRows& B, const TimeGrid& grid, const Vec3& given, const TraceStep& step,
           const Trajectory& out, const StopCheck& stop)
{
    switch (step.kind) {
    case TraceStep::RotateOnly:
        // No relaxation at all: Mz never passes through (Mz - M0)*1 + M0,
        // which would round.
        traceForward(B, grid.N, given, out,
                     [&grid](const Vec3& M, const FieldSample& b, Index k) {
                         return rotationStep(M, b, grid.stepLength(k));
                     },
                     stop);
        break;
    case TraceStep::RotateOnlyReverse:
        traceBackward(B, grid, given, out, stop);
        break;
    case TraceStep::RotateAndRelax: {
        const double T1 = step.T1, T2 = step.T2, M0 = recoveryTarget(step.T1, step.M0);
        if (!grid.lengthsRepeat()) {
            traceForward(B, grid.N, given, out,
                         [&grid, T1, T2, M0](const Vec3& M, const FieldSample& b, Index k) {
                             const double dt = grid.stepLength(k);
                             return rotationStep(M, b, dt, makeRelaxFactors(dt, T1, T2), M0);
                         },
                         stop);
            break;
        }
        std::vector<RelaxFactors> E(grid.lengthCount());
        for (Index d = 0; d < E.size(); ++d)
            E[d] = makeRelaxFactors(grid.length(d), T1, T2);
        traceForward(B, grid.N, given, out,
                     [&grid, &E, M0](const Vec3& M, const FieldSample& b, Index k) {
                         return rotationStep(M, b, grid.stepLength(k), E[grid.lengthIndex(k)], M0);
                     },
                     stop);
        break;
    }
    }
    checkTraceRange(B, grid, out, step.kind == TraceStep::RotateOnlyReverse);
}

}  // namespace bloch
