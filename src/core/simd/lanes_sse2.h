#pragma once

// Two doubles per vector (SSE2, every x86-64 CPU). Include only from the
// translation unit built for SSE2.

#include <emmintrin.h>
#include <sleef.h>

namespace bloch::simd::sse2 {

struct Lanes {
    using V = __m128d;
    static constexpr int W = 2;

    static V set1(double v) { return _mm_set1_pd(v); }
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V sqrt(V v) { return _mm_sqrt_pd(v); }

    // b where b != 0, else 1: the divisor of the zero-field rule, per lane
    // without a branch (SSE2 has no blend, so select by mask).
    static V oneWhereZero(V b)
    {
        const V zero = _mm_cmpeq_pd(b, _mm_setzero_pd());
        return _mm_or_pd(_mm_and_pd(zero, set1(1.0)), _mm_andnot_pd(zero, b));
    }

    static void sincos(V theta, V& s, V& c)
    {
        const Sleef___m128d_2 r = Sleef_sincosd2_u10sse2(theta);
        s = r.x;
        c = r.y;
    }
};

}  // namespace bloch::simd::sse2
