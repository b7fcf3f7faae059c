#pragma once

// Eight doubles per vector (AVX-512F). Include only from the translation unit
// built with -mavx512f.

#include <immintrin.h>
#include <sleef.h>

namespace bloch::simd::avx512 {

struct Lanes {
    using V = __m512d;
    static constexpr int W = 8;

    static V set1(double v) { return _mm512_set1_pd(v); }
    static V load(const double* p) { return _mm512_loadu_pd(p); }
    static void store(double* p, V v) { _mm512_storeu_pd(p, v); }
    // All lanes through the zero-masked form: the same instruction, and GCC 12
    // warns on the unmasked intrinsic's deliberately undefined source.
    static V sqrt(V v) { return _mm512_maskz_sqrt_pd(0xFF, v); }

    // b where b != 0, else 1: the divisor of the zero-field rule, per lane
    // without a branch.
    static V oneWhereZero(V b)
    {
        return _mm512_mask_blend_pd(_mm512_cmp_pd_mask(b, _mm512_setzero_pd(), _CMP_EQ_OQ), b,
                                    set1(1.0));
    }

    static void sincos(V theta, V& s, V& c)
    {
        const Sleef___m512d_2 r = Sleef_sincosd8_u10avx512f(theta);
        s = r.x;
        c = r.y;
    }
};

}  // namespace bloch::simd::avx512
