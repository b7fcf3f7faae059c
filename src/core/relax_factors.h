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

// What Mz relaxes towards in (Mz - M0)*E1 + M0. Without longitudinal
// relaxation (T1 = Inf, E1 = 1) nothing: 0 in place of M0 keeps Mz to the
// bit, where Mz - M0 + M0 would round away the digits of an Mz much smaller
// than M0 (all of them for Mz = 1, M0 = 1e17). For a finite T1 it is M0, and
// the step's bits are those they always were.
inline double recoveryTarget(double T1, double M0)
{
    return T1 == HUGE_VAL ? 0.0 : M0;
}

}  // namespace bloch
