#include "trajectory.h"

#include <vector>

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
        return;
    case TraceStep::RotateOnlyReverse:
        traceBackward(B, grid, given, out, stop);
        return;
    case TraceStep::RotateAndRelax: {
        std::vector<RelaxFactors> E(grid.lengthCount());
        for (Index d = 0; d < E.size(); ++d)
            E[d] = makeRelaxFactors(grid.length(d), step.T1, step.T2);
        const double M0 = step.M0;
        traceForward(B, grid.N, given, out,
                     [&grid, &E, M0](const Vec3& M, const FieldSample& b, Index k) {
                         return rotationStep(M, b, grid.stepLength(k), E[grid.lengthIndex(k)], M0);
                     },
                     stop);
        return;
    }
    }
}

}  // namespace bloch
