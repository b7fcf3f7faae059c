#pragma once

// Two doubles per vector (SSE2, every x86-64 CPU). Include only from the
// translation unit built for SSE2.

#include <emmintrin.h>

#include "lane_sincos.h"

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

    // No fused multiply-add: the sincos reduces in exact steps without one.
    static constexpr bool kFused = false;
    static V mulAdd(V a, V b, V c) { return a * b + c; }
    static V mulSub(V a, V b, V c) { return a * b - c; }

    static bool anyBeyond(V x, double limit)
    {
        const V ax = _mm_andnot_pd(set1(-0.0), x);
        return _mm_movemask_pd(_mm_cmpnle_pd(ax, set1(limit))) != 0;
    }

    // Every lane has |x| > limit or is NaN.
    static bool allBeyond(V x, double limit)
    {
        const V ax = _mm_andnot_pd(set1(-0.0), x);
        return _mm_movemask_pd(_mm_cmpnle_pd(ax, set1(limit))) == 0x3;
    }

    // a in the lanes where x <= limit, b in the others (NaN among them).
    static V whereAtMost(V x, double limit, V a, V b)
    {
        const V in = _mm_cmple_pd(x, set1(limit));
        return _mm_or_pd(_mm_and_pd(in, a), _mm_andnot_pd(in, b));
    }

    // Bit 0 of k swaps sin and cos; bit 1 negates sin, and bit 1 of k + 1
    // negates cos.
    static void quadrant(V t, V sr, V cr, V& s, V& c)
    {
        const __m128i q = _mm_castpd_si128(t);
        const V odd = _mm_castsi128_pd(
            _mm_sub_epi64(_mm_setzero_si128(), _mm_and_si128(q, _mm_set1_epi64x(1))));
        const V sinr = _mm_or_pd(_mm_and_pd(odd, cr), _mm_andnot_pd(odd, sr));
        const V cosr = _mm_or_pd(_mm_and_pd(odd, sr), _mm_andnot_pd(odd, cr));
        const __m128i k2 = _mm_slli_epi64(q, 62);
        const __m128i k2c = _mm_add_epi64(k2, _mm_set1_epi64x(1LL << 62));
        const V sign = set1(-0.0);
        s = _mm_xor_pd(sinr, _mm_and_pd(_mm_castsi128_pd(k2), sign));
        c = _mm_xor_pd(cosr, _mm_and_pd(_mm_castsi128_pd(k2c), sign));
    }

    static void sincos(V theta, V& s, V& c) { laneSincos<Lanes>(theta, s, c); }

    // What laneExp needs (lane_exp.h): max with x's NaN kept (max returns
    // its second operand where either is NaN), and 2^m built from its
    // exponent bits, m + 1023 in the low bits of m + 1023 + 1.5*2^52.
    static V atLeast(V x, double floor) { return _mm_max_pd(set1(floor), x); }
    static constexpr bool kScalef = false;
    static V powerOfTwo(V m)
    {
        const V biased = m + set1(0x1.8p52 + 1023.0);
        return _mm_castsi128_pd(_mm_slli_epi64(_mm_castpd_si128(biased), 52));
    }
};

}  // namespace bloch::simd::sse2
