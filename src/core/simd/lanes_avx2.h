#pragma once

// Four doubles per vector (AVX2 with FMA, which the vectorised sincos uses).
// Include only from the translation unit built with -mavx2 -mfma.

#include <immintrin.h>
#include <sleef.h>

namespace bloch::simd::avx2 {

struct Lanes {
    using V = __m256d;
    static constexpr int W = 4;

    static V set1(double v) { return _mm256_set1_pd(v); }
    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    static V sqrt(V v) { return _mm256_sqrt_pd(v); }

    // b where b != 0, else 1: the divisor of the zero-field rule, per lane
    // without a branch.
    static V oneWhereZero(V b)
    {
        return _mm256_blendv_pd(b, set1(1.0), _mm256_cmp_pd(b, _mm256_setzero_pd(), _CMP_EQ_OQ));
    }

    static void sincos(V theta, V& s, V& c)
    {
        const Sleef___m256d_2 r = Sleef_sincosd4_u10avx2(theta);
        s = r.x;
        c = r.y;
    }
};

}  // namespace bloch::simd::avx2
