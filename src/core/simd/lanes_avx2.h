#pragma once

// Four doubles per vector (AVX2 with FMA, which the sincos reduction uses).
// Include only from the translation unit built with -mavx2 -mfma.

#include <immintrin.h>

#include "lane_sincos.h"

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

    static constexpr bool kFused = true;
    static V mulAdd(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
    static V mulSub(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }

    static bool anyBeyond(V x, double limit)
    {
        const V ax = _mm256_andnot_pd(set1(-0.0), x);
        return _mm256_movemask_pd(_mm256_cmp_pd(ax, set1(limit), _CMP_NLE_UQ)) != 0;
    }

    // Every lane has |x| > limit or is NaN.
    static bool allBeyond(V x, double limit)
    {
        const V ax = _mm256_andnot_pd(set1(-0.0), x);
        return _mm256_movemask_pd(_mm256_cmp_pd(ax, set1(limit), _CMP_NLE_UQ)) == 0xF;
    }

    // a in the lanes where x <= limit, b in the others (NaN among them).
    static V whereAtMost(V x, double limit, V a, V b)
    {
        return _mm256_blendv_pd(b, a, _mm256_cmp_pd(x, set1(limit), _CMP_LE_OQ));
    }

    // Bit 0 of k swaps sin and cos (blendv reads only the sign bit); bit 1
    // negates sin, and bit 1 of k + 1 negates cos.
    static void quadrant(V t, V sr, V cr, V& s, V& c)
    {
        const __m256i q = _mm256_castpd_si256(t);
        const V odd = _mm256_castsi256_pd(_mm256_slli_epi64(q, 63));
        const V sinr = _mm256_blendv_pd(sr, cr, odd);
        const V cosr = _mm256_blendv_pd(cr, sr, odd);
        const __m256i k2 = _mm256_slli_epi64(q, 62);
        const __m256i k2c = _mm256_add_epi64(k2, _mm256_set1_epi64x(1LL << 62));
        const V sign = set1(-0.0);
        s = _mm256_xor_pd(sinr, _mm256_and_pd(_mm256_castsi256_pd(k2), sign));
        c = _mm256_xor_pd(cosr, _mm256_and_pd(_mm256_castsi256_pd(k2c), sign));
    }

    static void sincos(V theta, V& s, V& c) { laneSincos<Lanes>(theta, s, c); }

    // What laneExp needs (lane_exp.h): max with x's NaN kept (max returns
    // its second operand where either is NaN), and 2^m built from its
    // exponent bits, m + 1023 in the low bits of m + 1023 + 1.5*2^52.
    static V atLeast(V x, double floor) { return _mm256_max_pd(set1(floor), x); }
    static constexpr bool kScalef = false;
    static V powerOfTwo(V m)
    {
        const V biased = m + set1(0x1.8p52 + 1023.0);
        return _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(biased), 52));
    }
};

}  // namespace bloch::simd::avx2
