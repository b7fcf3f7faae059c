#pragma once

// Rigid motion of the whole object: a spin at r0 (its position in the
// object's own frame) is at R(t)*r0 + d(t), the rotation about the origin.
// Its off-resonance from the gradients is then
//   G.(R*r0 + d) = (R^T*G).r0 + G.d,
// the gradients turned into the object's frame and an offset G.d that every
// spin shares. So the motion costs nothing per spin: each step's gradients are
// turned once per call, and each step takes one common offset.
//
// Motion is sampled at K strictly increasing times t (s, from the start of
// the call, which is the start of step 1). Between two samples d is linear and
// the rotation turns at a constant rate about a fixed axis, the shorter way
// (the slerp of the unit quaternions); before the first sample and after the
// last both are held.
//
// A step holds its field for its whole length, so it takes the mean field of
// the moving spin over the step: the mean of d (exact for d linear, split at
// the sample times inside the step), and the mean of R (in closed form for a
// constant-rate turn, split the same way). With the RF off, the phase that
// the gradients give a step is thus exact.

#include <array>
#include <vector>

#include "index.h"
#include "time_grid.h"

namespace bloch {

struct BulkMotion {
    std::vector<double> t;  // K sample times, s, strictly increasing
    std::vector<double> d;  // 3 values per sample, in the gradients' unit of position
    // 9 values per sample, a 3x3 rotation column after column; empty: none.
    std::vector<double> R;

    Index samples() const { return static_cast<Index>(t.size()); }
    bool rotates() const { return !R.empty(); }
};

// A rotation as a unit quaternion (w, x, y, z), w >= 0, and back; the
// matrices are column after column (m[i + 3*j] is row i, column j).
using Quaternion = std::array<double, 4>;
using Matrix3 = std::array<double, 9>;

Quaternion quaternionOf(const double* m);
Matrix3 matrixOf(const Quaternion& q);

// The motion at time t: the translation, and the rotation as a matrix.
std::array<double, 3> translationAt(const BulkMotion& m, double t);
Matrix3 rotationAt(const BulkMotion& m, double t);

// The means over [a, b] (a < b) of the translation and of the rotation
// matrix (not itself a rotation where it turns within the interval); at
// a == b, their values at a.
std::array<double, 3> meanTranslation(const BulkMotion& m, double a, double b);
Matrix3 meanRotation(const BulkMotion& m, double a, double b);

// A pulse as the spins of a moving object see it in their own frame: the
// gradients turned by each step's mean rotation (or the pulse's own where
// the motion does not rotate), and each step's common offset G.d from the
// mean translation, Hz. `steps` points into the rows held here and into the
// pulse's own grid and RF.
struct MovedPulse {
    std::vector<double> Gx, Gy, Gz;  // empty where the motion does not rotate
    std::vector<double> common;
    PulseSteps steps;

    // Moved, the rows keep their storage and `steps` its pointers; a copy
    // would point into the rows it was copied from.
    MovedPulse() = default;
    MovedPulse(MovedPulse&&) = default;
    MovedPulse(const MovedPulse&) = delete;
    MovedPulse& operator=(const MovedPulse&) = delete;
};

MovedPulse movePulse(const PulseSteps& pulse, const BulkMotion& motion);

}  // namespace bloch
