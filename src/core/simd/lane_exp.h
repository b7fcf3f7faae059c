#pragma once

// exp of W arguments at once, one per lane, each lane's result a function of
// its own argument alone (whatever the lanes beside it): the relaxation
// factors exp(-(dt/T)) of steps whose lengths differ, formed in the step
// loop. Written once over a lane type L
// (lanes_<set>.h), which supplies besides V, W, set1, load, store, the
// operators, mulAdd and anyBeyond (lane_sincos.h):
//
//   allBeyond(x, limit)    every lane has |x| > limit, or is NaN
//   whereAtMost(x, limit, a, b)
//                          a in the lanes where x <= limit, b in the others
//   atLeast(x, floor)      max(x, floor), and x where x is NaN
//   kScalef                whether the set scales by a power of two itself:
//   scalef(p, n)             p*2^n in one rounding (n integral), or else
//   powerOfTwo(m)            2^m for integral m in [-1022, 1023]
//
// Arguments of at most 2^-15 in size (a step much shorter than T, as most
// are) take the Taylor series of degree 3, those of at most 2^-9 that of
// degree 5, each within 1e-19 relative (so within 0.51 ulp as evaluated):
// no reduction and no scaling. The
// others take the full form: the argument is reduced by the nearest
// multiple n of ln 2 to
// r = x - n*ln2, |r| <= ln2/2 (to rounding), with ln 2 in two parts: the
// first of 32 bits, so that n*ln2hi and x - n*ln2hi are exact for every n
// that occurs (|n| <= 1076), with or without a fused multiply-add. exp r is a
// polynomial of degree 11, Chebyshev-fitted on [-ln2/2, ln2/2] (its own
// relative error below 2e-17 with the coefficients as rounded); the
// result is p*2^n in one rounding, so that results below the least normal
// double round once into the subnormal range.
//
// Domain: x <= 0, all that relaxation needs (NaN gives NaN). Arguments below
// -746, whose exp rounds to 0, are taken as -746: x = -Inf (T = 0) gives 0
// exactly. x = -0 or 0 (T = Inf, or dt = 0 with T > 0) gives 1 exactly, so
// that such a spin does not relax at all. Measured error (tests/cpp/
// lane_exp_test.cpp, against long double libm over all of [-746, 0]) below
// 0.96 ulp of the result where mulAdd is fused, 1.2 ulp where it is not
// (SSE2), subnormal results counted in the subnormal ulp; 1.25 ulp and
// 1.5 ulp are the bounds the lanes promise. std::exp itself is within about
// 0.5 ulp, so the lanes' factors differ from the scalar loop's by at most
// 1.75 ulp (2 on SSE2), most by none.

#include "../index.h"

namespace bloch::simd {

namespace exp_constants {

constexpr double kLog2e = 0x1.71547652b82fep+0;
// 1.5*2^52: adding it rounds |x| < 2^51 to an integer.
constexpr double kRound = 0x1.8p52;
// ln 2 = kLn2Hi + kLn2Lo + O(2^-85); kLn2Hi of 32 bits.
constexpr double kLn2Hi = 0x1.62e42feep-1;
constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;
// exp(-746) < 2^-1076: rounds to 0.
constexpr double kLowest = -746.0;
// The scaling by one power of two holds for |n| <= 1022.
constexpr double kOneScale = 1022.0;

// The short series' limits, and their terms 1/j!, j = 5 .. 0 (the tiny
// series the last four).
constexpr double kTinyLimit = 0x1p-15;
constexpr double kShortLimit = 0x1p-9;
constexpr int kTinyTerms = 4, kShortTerms = 6;
constexpr double kShort[kShortTerms] = {1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5, 1.0, 1.0};
constexpr const double* kTiny = kShort + (kShortTerms - kTinyTerms);

// exp r = sum kP[11 - j] r^j, j = 0 .. 11 (highest degree first).
constexpr int kTerms = 12;
constexpr double kP[kTerms] = {
    0x1.af631d0059becp-26, 0x1.28b4057f44145p-22, 0x1.71ddf5749d126p-19,
    0x1.a01991ac8730ap-16, 0x1.a01a01b14378fp-13, 0x1.6c16c187fbe02p-10,
    0x1.111111110f225p-7,  0x1.555555554f0cfp-5,  0x1.555555555555ap-3,
    0x1.0000000000011p-1,  0x1.0p+0,              0x1.0p+0,
};

}  // namespace exp_constants

// p*2^n in one rounding, n integral in [-1076, 1022]. Without a scaling of
// its own the set multiplies by 2^n, which is a double for n >= -1022; where
// some lane lies below, by 2^h and then 2^(n - h), h = n/2 rounded: the first
// product is exact, the second rounds once, so each lane gets the same bits
// either way.
template <class L>
[[gnu::always_inline]] inline typename L::V timesPowerOfTwo(typename L::V p, typename L::V n)
{
    using namespace exp_constants;
    if constexpr (L::kScalef) {
        return L::scalef(p, n);
    } else {
        if (!L::anyBeyond(n, kOneScale))
            return p * L::powerOfTwo(n);
        const typename L::V h = L::mulAdd(n, L::set1(0.5), L::set1(kRound)) - L::set1(kRound);
        return (p * L::powerOfTwo(h)) * L::powerOfTwo(n - h);
    }
}

// The series of `Terms` terms c[0] (highest degree) .. c[Terms - 1] at x.
template <class L, int Terms>
[[gnu::always_inline]] inline typename L::V expSeries(const double* c, typename L::V x)
{
    typename L::V p = L::set1(c[0]);
    for (int j = 1; j < Terms; ++j)
        p = L::mulAdd(p, x, L::set1(c[j]));
    return p;
}

template <class L>
[[gnu::always_inline]] inline typename L::V fullExp(typename L::V x)
{
    using V = typename L::V;
    using namespace exp_constants;
    const V xc = L::atLeast(x, kLowest);
    const V n = L::mulAdd(xc, L::set1(kLog2e), L::set1(kRound)) - L::set1(kRound);
    const V r = L::mulAdd(-n, L::set1(kLn2Lo), L::mulAdd(-n, L::set1(kLn2Hi), xc));
    return timesPowerOfTwo<L>(expSeries<L, kTerms>(kP, r), n);
}

// Each lane by the form its own argument takes, so that a lane's bits do
// not depend on the lanes beside it: the short series where every lane
// allows it, the full form where none does, and where they differ both,
// each lane taking its own. Inlined into the step loops, so that the
// constants stay in registers there.
template <class L>
[[gnu::always_inline]] inline typename L::V laneExp(typename L::V x)
{
    using V = typename L::V;
    using namespace exp_constants;
    if (!L::anyBeyond(x, kTinyLimit))
        return expSeries<L, kTinyTerms>(kTiny, x);
    V e;
    if (!L::anyBeyond(x, kShortLimit)) {
        e = expSeries<L, kShortTerms>(kShort, x);
    } else {
        e = fullExp<L>(x);
        if (!L::allBeyond(x, kShortLimit))
            e = L::whereAtMost(-x, kShortLimit, expSeries<L, kShortTerms>(kShort, x), e);
    }
    if (!L::allBeyond(x, kTinyLimit))
        e = L::whereAtMost(-x, kTinyLimit, expSeries<L, kTinyTerms>(kTiny, x), e);
    return e;
}

// What laneExp gives where every lane's |x| is at most kTinyLimit (which
// the caller knows): the tiny series.
template <class L>
[[gnu::always_inline]] inline typename L::V laneExpTiny(typename L::V x)
{
    return expSeries<L, exp_constants::kTinyTerms>(exp_constants::kTiny, x);
}

// exp of n arguments, W at a time, a last partial vector padded with zeros:
// the lanes' exp as tests measure it.
template <class L>
void expLanes(const double* x, Index n, double* e)
{
    Index i = 0;
    for (; i + L::W <= n; i += L::W)
        L::store(e + i, laneExp<L>(L::load(x + i)));
    if (i == n)
        return;
    alignas(64) double t[L::W] = {}, v[L::W];
    for (Index j = i; j < n; ++j)
        t[j - i] = x[j];
    L::store(v, laneExp<L>(L::load(t)));
    for (Index j = i; j < n; ++j)
        e[j] = v[j - i];
}

}  // namespace bloch::simd
