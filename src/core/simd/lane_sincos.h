#pragma once

// sin and cos of W angles at once, one per lane, without a branch per lane.
// Written once over a lane type L (lanes_<set>.h), which supplies besides
// V, W, set1, load, store and the operators + - * /:
//
//   kFused                 whether mulAdd is one fused multiply-add
//   mulAdd(a, b, c)        a*b + c (fused where kFused)
//   anyBeyond(x, limit)    some lane has |x| > limit, or is NaN
//   quadrant(t, sr, cr, s, c)
//                          sin and cos from those of the reduced angle, by
//                          the quadrant in the low two bits of t's pattern
//
// The angle is reduced by the nearest multiple k of pi/2 to r = theta - k*pi/2
// with |r| <= pi/4, carried as a double r + rl: theta - k*C1 is exact (in two
// exact steps without a fused multiply-add), k*C2 is exact (C2 has 27 bits),
// their difference is split into r and its rounding error, and the last part
// C3 goes into the error. The three parts hold pi/2 to about 2^-140, which
// keeps the relative error of r small even for the doubles closest to a
// multiple of pi/2. All of that holds for |k| < 2^26, i.e. |theta| up to
// about 1e8; where a lane lies beyond, the vector takes libm's sin and cos.
//
// On [-pi/4, pi/4] the kernel polynomials of fdlibm (their error below
// 2^-58), with the tail rl entering to first order. Measured error below
// 1 ulp (see tests/cpp/lane_sincos_test.cpp). theta = 0 gives sin = 0 and
// cos = 1 exactly, which the zero-field rule needs; sin keeps the sign of a
// zero angle.

#include <cmath>

#include "../index.h"

namespace bloch::simd {

namespace sincos_constants {

// 2/pi, and 1.5*2^52: adding it rounds |x| < 2^51 to an integer, which then
// sits in the low bits of the sum's pattern.
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kRound = 0x1.8p52;
// pi/2 = C1 + C2 + C3 + O(2^-140); C1 = C1a + C1b for the reduction without
// a fused multiply-add (C1a of 27 bits, C1b of 20).
constexpr double kC1 = 0x1.921fb54442d18p+0;
constexpr double kC1a = 0x1.921fb54p+0;
constexpr double kC1b = 0x1.10b46p-30;
constexpr double kC2 = 0x1.1a62634p-54;
constexpr double kC3 = -0x1.d747f23e32ed7p-83;
// The reduction is exact for |k| < 2^26.
constexpr double kLimit = 1e8;

// fdlibm's kernel polynomials: sin r = r + r^3 (S1 + r^2 S2 + ...),
// cos r = 1 - r^2/2 + r^4 (K1 + r^2 K2 + ...).
constexpr double S1 = -0x1.5555555555549p-3;
constexpr double S2 = 0x1.111111110f8a6p-7;
constexpr double S3 = -0x1.a01a019c161d5p-13;
constexpr double S4 = 0x1.71de357b1fe7dp-19;
constexpr double S5 = -0x1.ae5e68a2b9cebp-26;
constexpr double S6 = 0x1.5d93a5acfd57cp-33;
constexpr double K1 = 0x1.555555555554cp-5;
constexpr double K2 = -0x1.6c16c16c15177p-10;
constexpr double K3 = 0x1.a01a019cb1590p-16;
constexpr double K4 = -0x1.27e4f809c52adp-22;
constexpr double K5 = 0x1.1ee9ebdb4b1c4p-29;
constexpr double K6 = -0x1.8fae9be8838d4p-37;

}  // namespace sincos_constants

// Lane by lane through libm, for angles beyond the reduction's range. Kept out
// of line, so that its stack frame and calls stay off the step loop's path.
template <class L>
[[gnu::noinline]] void libmSincos(typename L::V theta, typename L::V& s, typename L::V& c)
{
    alignas(64) double t[L::W], sv[L::W], cv[L::W];
    L::store(t, theta);
    for (int j = 0; j < L::W; ++j) {
        sv[j] = std::sin(t[j]);
        cv[j] = std::cos(t[j]);
    }
    s = L::load(sv);
    c = L::load(cv);
}

// Inlined into the step loops, so that the constants stay in registers there.
template <class L>
[[gnu::always_inline]] inline void laneSincos(typename L::V theta, typename L::V& s, typename L::V& c)
{
    using V = typename L::V;
    using namespace sincos_constants;
    if (L::anyBeyond(theta, kLimit)) {
        libmSincos<L>(theta, s, c);
        return;
    }
    const V t = theta * L::set1(kTwoOverPi) + L::set1(kRound);
    const V k = t - L::set1(kRound);
    V r1;
    if constexpr (L::kFused)
        r1 = L::mulAdd(-k, L::set1(kC1), theta);
    else
        r1 = (theta - k * L::set1(kC1a)) - k * L::set1(kC1b);
    const V p = k * L::set1(kC2);
    const V r = r1 - p;
    // The rounding error of r (exact: either |r1| >= |p|, or r1 - p is exact).
    const V e = (r1 - r) - p;
    const V rl = L::mulAdd(-k, L::set1(kC3), e);

    const V half = L::set1(0.5);
    const V one = L::set1(1.0);
    const V z = r * r;
    const V w = z * z;

    const V ps = L::mulAdd(z, L::mulAdd(z, L::set1(S4), L::set1(S3)), L::set1(S2)) +
                 (z * w) * L::mulAdd(z, L::set1(S6), L::set1(S5));
    const V v = z * r;
    const V sr = r - ((z * (half * rl - v * ps) - rl) - v * L::set1(S1));

    const V pc = z * L::mulAdd(z, L::mulAdd(z, L::set1(K3), L::set1(K2)), L::set1(K1)) +
                 (w * w) * L::mulAdd(z, L::mulAdd(z, L::set1(K6), L::set1(K5)), L::set1(K4));
    const V hz = half * z;
    const V w1 = one - hz;
    const V cr = w1 + (((one - w1) - hz) + (z * pc - r * rl));

    L::quadrant(t, sr, cr, s, c);
}

// sin and cos of n angles, W at a time, a last partial vector padded with
// zeros: the lanes' sincos as tests measure it.
template <class L>
void sincosLanes(const double* theta, Index n, double* s, double* c)
{
    Index i = 0;
    for (; i + L::W <= n; i += L::W) {
        typename L::V vs, vc;
        laneSincos<L>(L::load(theta + i), vs, vc);
        L::store(s + i, vs);
        L::store(c + i, vc);
    }
    for (; i < n; i += L::W) {
        const int count = int(n - i);
        alignas(64) double t[L::W] = {}, sv[L::W], cv[L::W];
        for (int j = 0; j < count; ++j)
            t[j] = theta[i + j];
        typename L::V vs, vc;
        laneSincos<L>(L::load(t), vs, vc);
        L::store(sv, vs);
        L::store(cv, vc);
        for (int j = 0; j < count; ++j) {
            s[i + j] = sv[j];
            c[i + j] = cv[j];
        }
    }
}

}  // namespace bloch::simd
