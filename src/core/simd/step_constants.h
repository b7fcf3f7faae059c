#pragma once

// The step loop's constants: the half-angle series of each tier, pi and
// the exact form's -2*pi.
//
// The same rule as block_kernel.h: nothing here may call an inline function
// or template that code built for another instruction set also uses; only
// the lane type, these templates and libm.

#include "../constants.h"
#include "half_angle_series.h"

namespace bloch::simd {

// What every step of a run shares, broadcast once per run: the series of
// each tier (half_angle_series.h), cos x and -sin(x)/x in x^2.
template <class L>
struct StepConstants {
    using V = typename L::V;
    V one, minusTwoPi;
    V pi;
    V cosTerm[half_angle::kCosTerms];
    V axisTerm[half_angle::kSincTerms];
    // The short series is the middle one's first terms.
    V midCos[half_angle::kMidTerms], midAxis[half_angle::kMidTerms];

    StepConstants()
    {
        using namespace half_angle;
        one = L::set1(1.0);
        minusTwoPi = L::set1(-kTwoPi);
        pi = L::set1(kPi);
        for (int j = 0; j < kCosTerms; ++j)
            cosTerm[j] = L::set1(kCos[j]);
        for (int j = 0; j < kSincTerms; ++j)
            axisTerm[j] = L::set1(-kSinc[j]);
        for (int j = 0; j < kMidTerms; ++j) {
            midCos[j] = L::set1(kTaylorCos[j]);
            midAxis[j] = L::set1(-kTaylorSinc[j]);
        }
    }
};

}  // namespace bloch::simd
