#pragma once

// |B| and the step angle per lane where the plain formulas leave the double
// range, formed as the scalar step forms them (field_sample.h).
//
// The same rule as block_kernel.h: nothing here may call an inline function
// or template that code built for another instruction set also uses; only
// the lane type, these templates and libm.

#include <cfloat>
#include <cmath>

#include "../constants.h"

namespace bloch::simd {

// |B| per lane as fieldMagnitude (field_sample.h) forms it where the sum of
// squares overflows (components beyond about 1.3e154 Hz): scaled, through
// libm's hypot. Only steps where some lane overflowed come here.
template <class L>
typename L::V scaledMagnitude(typename L::V bx, typename L::V by, typename L::V bz)
{
    alignas(64) double x[L::W], y[L::W], z[L::W];
    L::store(x, bx);
    L::store(y, by);
    L::store(z, bz);
    for (int j = 0; j < L::W; ++j) {
        const double b = std::sqrt(x[j] * x[j] + y[j] * y[j] + z[j] * z[j]);
        x[j] = b <= DBL_MAX ? b : std::hypot(std::hypot(x[j], y[j]), z[j]);
    }
    return L::load(x);
}

// The step angle per lane as stepAngle (field_sample.h) forms it where
// (-2*pi*b)*dt leaves the double range (b beyond about 2.9e307 Hz): dt first.
// Only steps where some lane's angle did come here.
template <class L>
[[gnu::noinline]] typename L::V scaledAngle(typename L::V b, double dt)
{
    alignas(64) double v[L::W];
    L::store(v, b);
    for (int j = 0; j < L::W; ++j) {
        const double theta = -kTwoPi * v[j] * dt;
        v[j] = std::fabs(theta) <= DBL_MAX ? theta : -kTwoPi * (v[j] * dt);
    }
    return L::load(v);
}

}  // namespace bloch::simd
