#pragma once

// One time step of the Bloch equation in the rotating frame.
//
// Sign convention, fixed here for the whole toolbox: a forward step of length dt
// under a field B (Hz) turns M by theta = -2*pi*|B|*dt about n = B/|B|, i.e.
// clockwise seen from the tip of B, as in dM/dt = 2*pi*(M x B). A positive
// offset bz therefore turns transverse magnetisation from +x towards -y. The
// reverse step turns by +2*pi*|B|*dt and undoes a forward step exactly in
// exact arithmetic.
//
// The rotation is Rodrigues' formula M' = c*M + s*(n x M) + (1-c)*(n.M)*n, with
// all three new components formed from the M the step began with. Relaxation,
// where applied, acts on the rotated vector.

#include <cmath>

#include "constants.h"
#include "field_sample.h"
#include "relax_factors.h"
#include "vec3.h"

namespace bloch {

enum class Sense { Forward, Reverse };

// Everything a step needs that depends only on the field: shared by the two
// vectors of a complex magnetisation, which turn by the same rotation.
struct StepRotation {
    double c = 1.0;  // cos(theta)
    double s = 0.0;  // sin(theta)
    Vec3 n;          // unit axis; (0, 0, 0) for a zero field
};

inline StepRotation stepRotation(const FieldSample& B, double dt, Sense sense)
{
    const double b = fieldMagnitude(B.bx, B.by, B.bz);
    const double theta = stepAngle(sense == Sense::Forward ? -kTwoPi : kTwoPi, b, dt);
    // Zero-field rule: divisor 1 gives n = 0 and theta = 0, so the rotation
    // returns M bit for bit (c = 1, s = 0, p = 0).
    const double d = (b == 0.0) ? 1.0 : b;
    return {std::cos(theta), std::sin(theta), {B.bx / d, B.by / d, B.bz / d}};
}

inline Vec3 rotate(const StepRotation& R, const Vec3& M)
{
    const Vec3& n = R.n;
    const double p = (1.0 - R.c) * (n.x * M.x + n.y * M.y + n.z * M.z);
    return {R.s * (n.y * M.z - n.z * M.y) + R.c * M.x + p * n.x,
            R.s * (n.z * M.x - n.x * M.z) + R.c * M.y + p * n.y,
            R.s * (n.x * M.y - n.y * M.x) + R.c * M.z + p * n.z};
}

inline Vec3 relax(const Vec3& M, const RelaxFactors& E, double M0)
{
    return {M.x * E.E2, M.y * E.E2, (M.z - M0) * E.E1 + M0};
}

// The three variants the simulators and tracers use.

// Rotate and relax, forward sense.
inline Vec3 rotationStep(const Vec3& M, const FieldSample& B, double dt,
                         const RelaxFactors& E, double M0)
{
    return relax(rotate(stepRotation(B, dt, Sense::Forward), M), E, M0);
}

// Rotate only, forward sense.
inline Vec3 rotationStep(const Vec3& M, const FieldSample& B, double dt)
{
    return rotate(stepRotation(B, dt, Sense::Forward), M);
}

// Rotate only, reverse sense: undoes rotationStep(M, B, dt).
inline Vec3 rotationStepReverse(const Vec3& M, const FieldSample& B, double dt)
{
    return rotate(stepRotation(B, dt, Sense::Reverse), M);
}

}  // namespace bloch
