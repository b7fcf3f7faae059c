#pragma once

#include <cfloat>
#include <cmath>

namespace bloch {

// The effective field of one time step in Hz: (bx, by) the RF in the rotating
// frame, bz the off-resonance frequency.
struct FieldSample {
    double bx = 0.0;
    double by = 0.0;
    double bz = 0.0;
};

// |B| in Hz. The sum of squares overflows for components beyond about
// 1.3e154 Hz although |B| itself is finite; there (and only there: below it
// the plain formula is the result, bit for bit) |B| is formed as hypot does,
// by scaling. The lane kernels take the same way out (simd/scaled_field.h).
inline double fieldMagnitude(double bx, double by, double bz)
{
    const double b = std::sqrt(bx * bx + by * by + bz * bz);
    if (b <= DBL_MAX)
        return b;
    return std::hypot(std::hypot(bx, by), bz);
}

// The angle w*b*dt of a step (w = -2*pi forward, +2*pi in reverse; b = |B|,
// or bz alone for a precession). w*b leaves the double range for b beyond
// about 2.9e307 Hz although the angle itself is a fine double wherever dt is
// small enough; there (and only there: elsewhere the plain product is the
// result, bit for bit) dt comes in first. An angle that no order brings
// within range stays infinite (NaN for an infinite field and dt = 0).
inline double stepAngle(double w, double b, double dt)
{
    const double theta = w * b * dt;
    if (std::fabs(theta) <= DBL_MAX)
        return theta;
    return w * (b * dt);
}

}  // namespace bloch
