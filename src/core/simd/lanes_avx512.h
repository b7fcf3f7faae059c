#pragma once

// Eight doubles per vector (AVX-512F). Include only from the translation unit
// built with -mavx512f.

#include <immintrin.h>

#include "lane_sincos.h"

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

    static constexpr bool kFused = true;
    static V mulAdd(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
    static V mulSub(V a, V b, V c) { return _mm512_fmsub_pd(a, b, c); }

    static bool anyBeyond(V x, double limit)
    {
        return _mm512_cmp_pd_mask(_mm512_abs_pd(x), set1(limit), _CMP_NLE_UQ) != 0;
    }

    // Every lane has |x| > limit or is NaN.
    static bool allBeyond(V x, double limit)
    {
        return _mm512_cmp_pd_mask(_mm512_abs_pd(x), set1(limit), _CMP_NLE_UQ) == 0xFF;
    }

    // a in the lanes where x <= limit, b in the others (NaN among them).
    static V whereAtMost(V x, double limit, V a, V b)
    {
        return _mm512_mask_blend_pd(_mm512_cmp_pd_mask(x, set1(limit), _CMP_LE_OQ), b, a);
    }

    // Bit 0 of k swaps sin and cos; bit 1 negates sin, and bit 1 of k + 1
    // negates cos.
    static void quadrant(V t, V sr, V cr, V& s, V& c)
    {
        const __m512i q = _mm512_castpd_si512(t);
        const __mmask8 odd = _mm512_test_epi64_mask(q, _mm512_set1_epi64(1));
        const __m512i sinr = _mm512_castpd_si512(_mm512_mask_blend_pd(odd, sr, cr));
        const __m512i cosr = _mm512_castpd_si512(_mm512_mask_blend_pd(odd, cr, sr));
        // Zero-masked over all lanes, as sqrt (GCC 12 warns on the plain form).
        const __m512i k2 = _mm512_maskz_slli_epi64(0xFF, q, 62);
        const __m512i k2c = _mm512_add_epi64(k2, _mm512_set1_epi64(1LL << 62));
        const __m512i sign = _mm512_set1_epi64(static_cast<long long>(1ULL << 63));
        s = _mm512_castsi512_pd(_mm512_xor_epi64(sinr, _mm512_and_epi64(k2, sign)));
        c = _mm512_castsi512_pd(_mm512_xor_epi64(cosr, _mm512_and_epi64(k2c, sign)));
    }

    static void sincos(V theta, V& s, V& c) { laneSincos<Lanes>(theta, s, c); }

    // What laneExp needs (lane_exp.h): max with x's NaN kept (max returns
    // its second operand where either is NaN), and p*2^n rounded once;
    // zero-masked over all lanes, as sqrt.
    static V atLeast(V x, double floor) { return _mm512_maskz_max_pd(0xFF, set1(floor), x); }
    static constexpr bool kScalef = true;
    static V scalef(V p, V n) { return _mm512_maskz_scalef_pd(0xFF, p, n); }
};

}  // namespace bloch::simd::avx512
