#pragma once

// The normal numbers of a diffusing spin's random walk, W spins at once, one
// per lane: three per spin and step, from the four 32-bit words of one
// Philox4x32-10 draw (Random123's generator) by Box-Muller,
//
//   g0 + i*g1 = sqrt(-2 ln u0) * exp(2*pi*i*u1),  g2 = sqrt(-2 ln u2) * cos(2*pi*u3),
//
// u = (word + 1/2) * 2^-32 in (0, 1). Written once over a lane type L and
// compiled for the scalar loop (one lane, core/random_walk.h) and for every
// instruction set of the lane kernels, with the same operations in the same
// order and none fused: every operation is an exact one or one rounding of
// IEEE + - * / or sqrt, so every lane of every set draws the scalar loop's
// numbers to the bit. ln is musl's (fdlibm's polynomial, within 1 ulp); the
// angle 2*pi*u is reduced exactly, by the nearest quarter turn of 4u, and its
// sin and cos are fdlibm's kernels. L supplies V, W, set1 and sqrt; the words
// travel as W 64-bit integers, of which Philox uses the low halves.

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "lane_sincos.h"

namespace bloch::simd {

namespace walk_constants {

// Philox4x32's multipliers and key increments (Salmon et al., SC'11).
constexpr std::uint64_t kM0 = 0xD2511F53u, kM1 = 0xCD9E8D57u;
constexpr std::uint32_t kW0 = 0x9E3779B9u, kW1 = 0xBB67AE85u;
constexpr int kRounds = 10;

// ln: ln2 in two parts, and the polynomial in s^2 of ln(1 + f), s = f/(2 + f).
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double Lg1 = 6.666666666666735130e-01;
constexpr double Lg2 = 3.999999999940941908e-01;
constexpr double Lg3 = 2.857142874366239149e-01;
constexpr double Lg4 = 2.222219843214978396e-01;
constexpr double Lg5 = 1.818357216161805012e-01;
constexpr double Lg6 = 1.531383769920937332e-01;
constexpr double Lg7 = 1.479819860511658591e-01;

constexpr double kHalfPi = 0x1.921fb54442d18p+0;

}  // namespace walk_constants

// W 64-bit integers: a GCC vector, or one plain integer for one lane.
template <int W>
struct WalkWordsOf {
    typedef std::uint64_t U __attribute__((vector_size(8 * W)));
};
template <>
struct WalkWordsOf<1> {
    using U = std::uint64_t;
};

template <class L>
using WalkWords = typename WalkWordsOf<L::W>::U;

template <class L>
inline __attribute__((always_inline)) WalkWords<L> walkSplat(std::uint64_t v)
{
    return WalkWords<L>{} + v;
}

template <class L>
inline __attribute__((always_inline)) WalkWords<L> bitsOf(typename L::V v)
{
    if constexpr (L::W == 1) {
        std::uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    } else {
        return (WalkWords<L>)v;
    }
}

template <class L>
inline __attribute__((always_inline)) typename L::V fromBits(WalkWords<L> u)
{
    if constexpr (L::W == 1) {
        double v;
        std::memcpy(&v, &u, sizeof v);
        return v;
    } else {
        return (typename L::V)u;
    }
}

// The full 64-bit products of the low halves of a and b.
template <class L>
inline __attribute__((always_inline)) WalkWords<L> mulLowHalves(WalkWords<L> a, WalkWords<L> b)
{
    using U = WalkWords<L>;
    if constexpr (L::W == 1) {
        return (a & 0xFFFFFFFFu) * (b & 0xFFFFFFFFu);
    }
#if defined(__x86_64__) || defined(__i386__)
    else if constexpr (L::W == 2) {
        return (U)_mm_mul_epu32((__m128i)a, (__m128i)b);
    } else if constexpr (L::W == 4) {
        return (U)_mm256_mul_epu32((__m256i)a, (__m256i)b);
    } else {
        // Masked, every lane taken: the plain form's undefined pass-through
        // draws a false warning from some compilers.
        return (U)_mm512_mask_mul_epu32((__m512i)a, __mmask8(0xFF), (__m512i)a, (__m512i)b);
    }
#endif
}

// Philox4x32-10 of the counters (c0, c1, c2, c3), one per lane, under the
// key (k0, k1): the words in place of the counters.
template <class L>
inline __attribute__((always_inline)) void philoxLanes(WalkWords<L>& c0, WalkWords<L>& c1,
                                                       WalkWords<L>& c2, WalkWords<L>& c3,
                                                       std::uint32_t k0, std::uint32_t k1)
{
    using namespace walk_constants;
    using U = WalkWords<L>;
    const U m0 = walkSplat<L>(kM0), m1 = walkSplat<L>(kM1), low = walkSplat<L>(0xFFFFFFFFu);
    for (int r = 0; r < kRounds; ++r) {
        const U p0 = mulLowHalves<L>(c0, m0);
        const U p1 = mulLowHalves<L>(c2, m1);
        const U n0 = ((p1 >> 32) ^ c1) ^ walkSplat<L>(k0);
        const U n2 = ((p0 >> 32) ^ c3) ^ walkSplat<L>(k1);
        c1 = p1 & low;
        c3 = p0 & low;
        c0 = n0;
        c2 = n2;
        k0 += kW0;
        k1 += kW1;
    }
}

// a where `mask` is all ones, b where it is zero.
template <class L>
inline __attribute__((always_inline)) typename L::V walkSelect(WalkWords<L> mask,
                                                               typename L::V a, typename L::V b)
{
    return fromBits<L>((bitsOf<L>(a) & mask) | (bitsOf<L>(b) & ~mask));
}

// (word + 1/2) * 2^-32, exactly, for a word below 2^32.
template <class L>
inline __attribute__((always_inline)) typename L::V unitOpen(WalkWords<L> word)
{
    const typename L::V d = fromBits<L>(word | walkSplat<L>(0x4330000000000000u)) -
                            L::set1(0x1p52);
    return (d + L::set1(0.5)) * L::set1(0x1p-32);
}

// ln u for u in [2^-33, 1): musl's log without its special cases.
template <class L>
inline __attribute__((always_inline)) typename L::V lnUnit(typename L::V u)
{
    using namespace walk_constants;
    using V = typename L::V;
    using U = WalkWords<L>;
    // u = 2^k * m with m in [sqrt(2)/2, sqrt(2)).
    const U b = bitsOf<L>(u) + walkSplat<L>(std::uint64_t(0x3ff00000u - 0x3fe6a09eu) << 32);
    const V k = fromBits<L>((b >> 52) | walkSplat<L>(0x4330000000000000u)) -
                L::set1(0x1p52 + 1023.0);
    const V m = fromBits<L>((b & walkSplat<L>(0x000FFFFFFFFFFFFFu)) +
                            walkSplat<L>(std::uint64_t(0x3fe6a09eu) << 32));
    const V f = m - L::set1(1.0);
    const V hfsq = (L::set1(0.5) * f) * f;
    const V s = f / (L::set1(2.0) + f);
    const V z = s * s;
    const V w = z * z;
    const V t1 = w * (L::set1(Lg2) + w * (L::set1(Lg4) + w * L::set1(Lg6)));
    const V t2 = z * (L::set1(Lg1) + w * (L::set1(Lg3) + w * (L::set1(Lg5) + w * L::set1(Lg7))));
    const V R = t2 + t1;
    return (((s * (hfsq + R) + k * L::set1(kLn2Lo)) - hfsq) + f) + k * L::set1(kLn2Hi);
}

// cos and sin of 2*pi*u for u in (0, 1): 4u = n + f exactly, |f| <= 1/2
// (n in the low bits of 4u + kRound), x = f*pi/2, then the quarter turns n
// by swapping and negating.
template <class L>
inline __attribute__((always_inline)) void cosSinTurn(typename L::V u, typename L::V& c,
                                                      typename L::V& s)
{
    using namespace walk_constants;
    using namespace sincos_constants;
    using V = typename L::V;
    using U = WalkWords<L>;
    const V t = u * L::set1(4.0);
    const V tr = t + L::set1(kRound);
    const V x = (t - (tr - L::set1(kRound))) * L::set1(kHalfPi);
    const V z = x * x;
    const V sr =
        x + (z * x) * (L::set1(S1) +
                       z * (L::set1(S2) +
                            z * (L::set1(S3) +
                                 z * (L::set1(S4) + z * (L::set1(S5) + z * L::set1(S6))))));
    const V pc =
        z * (L::set1(K1) +
             z * (L::set1(K2) +
                  z * (L::set1(K3) + z * (L::set1(K4) + z * (L::set1(K5) + z * L::set1(K6))))));
    const V hz = L::set1(0.5) * z;
    const V w = L::set1(1.0) - hz;
    const V cr = w + (((L::set1(1.0) - w) - hz) + z * pc);
    const U q = bitsOf<L>(tr);
    const U odd = U{} - (q & walkSplat<L>(1));
    const U sb = bitsOf<L>(sr), cb = bitsOf<L>(cr);
    const U sinBits = (cb & odd) | (sb & ~odd);
    const U cosBits = (sb & odd) | (cb & ~odd);
    s = fromBits<L>(sinBits ^ ((q & walkSplat<L>(2)) << 62));
    c = fromBits<L>(cosBits ^ (((q + walkSplat<L>(1)) & walkSplat<L>(2)) << 62));
}

// The three normal numbers of the words (r0, r1, r2, r3).
template <class L>
inline __attribute__((always_inline)) void walkNormals(WalkWords<L> r0, WalkWords<L> r1,
                                                       WalkWords<L> r2, WalkWords<L> r3,
                                                       typename L::V& g0, typename L::V& g1,
                                                       typename L::V& g2)
{
    using V = typename L::V;
    const V minusTwo = L::set1(-2.0);
    const V a = L::sqrt(minusTwo * lnUnit<L>(unitOpen<L>(r0)));
    const V b = L::sqrt(minusTwo * lnUnit<L>(unitOpen<L>(r2)));
    V c0, s0, c1, s1;
    cosSinTurn<L>(unitOpen<L>(r1), c0, s0);
    cosSinTurn<L>(unitOpen<L>(r3), c1, s1);
    g0 = a * c0;
    g1 = a * s0;
    g2 = b * c1;
}

// The counters of spins spin0, spin0 + 1, ... (one per lane) at step
// `step`: each spin's low and high halves, then the step's.
template <class L>
inline __attribute__((always_inline)) void walkCounters(std::uint64_t spin0, std::uint64_t step,
                                                        WalkWords<L>& c0, WalkWords<L>& c1,
                                                        WalkWords<L>& c2, WalkWords<L>& c3)
{
    alignas(64) std::uint64_t lo[L::W], hi[L::W];
    for (int j = 0; j < L::W; ++j) {
        const std::uint64_t spin = spin0 + std::uint64_t(j);
        lo[j] = spin & 0xFFFFFFFFu;
        hi[j] = spin >> 32;
    }
    std::memcpy(&c0, lo, sizeof c0);
    std::memcpy(&c1, hi, sizeof c1);
    c2 = walkSplat<L>(step & 0xFFFFFFFFu);
    c3 = walkSplat<L>(step >> 32);
}

// The three normal numbers of spins spin0, spin0 + 1, ... at step `step`,
// under the key of `seed` (its low and high halves).
template <class L>
inline __attribute__((always_inline)) void walkDraw(std::uint64_t seed, std::uint64_t spin0,
                                                    std::uint64_t step, typename L::V& g0,
                                                    typename L::V& g1, typename L::V& g2)
{
    WalkWords<L> c0, c1, c2, c3;
    walkCounters<L>(spin0, step, c0, c1, c2, c3);
    philoxLanes<L>(c0, c1, c2, c3, std::uint32_t(seed & 0xFFFFFFFFu), std::uint32_t(seed >> 32));
    walkNormals<L>(c0, c1, c2, c3, g0, g1, g2);
}

}  // namespace bloch::simd
