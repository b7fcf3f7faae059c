#pragma once

// Lane vectors loaded from and stored to a part of an array: the blocks'
// spins, the last block padded.
//
// The same rule as block_kernel.h: nothing here may call an inline function
// or template that code built for another instruction set also uses; only
// the lane type, these templates and libm.

namespace bloch::simd {

// Loads `count` values from p into the first lanes and `pad` into the others.
template <class L>
typename L::V loadLanes(const double* p, int count, double pad)
{
    alignas(64) double v[L::W];
    for (int j = 0; j < L::W; ++j)
        v[j] = j < count ? p[j] : pad;
    return L::load(v);
}

template <class L>
void storeLanes(double* p, int count, typename L::V v)
{
    alignas(64) double t[L::W];
    L::store(t, v);
    for (int j = 0; j < count; ++j)
        p[j] = t[j];
}

}  // namespace bloch::simd
