#pragma once

#include <cmath>

namespace bloch {

// Per-step decay factors. T = inf gives exactly 1 (no decay); T = 0 with dt > 0
// gives exactly 0 (full decay within one step), both through IEEE arithmetic.
// A step of no length (tp = 0) decays nothing, T = 0 included, where dt/T
// would be 0/0.
struct RelaxFactors {
    double E1 = 1.0;
    double E2 = 1.0;
};

inline RelaxFactors makeRelaxFactors(double dt, double T1, double T2)
{
    if (dt == 0.0)
        return {1.0, 1.0};
    return {std::exp(-(dt / T1)), std::exp(-(dt / T2))};
}

}  // namespace bloch
