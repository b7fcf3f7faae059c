// The lanes' own sin and cos against long double libm, for every instruction
// set this machine runs: the error in ulp of the double result, over random
// angles up to 1e3 rad (and up to the reduction's limit of 1e8), the doubles
// nearest multiples of pi/4, tiny angles and zeros. The lane kernels promise
// about 1 ulp; 1.5 ulp is the bound they must meet.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/simd/fast_ensemble.h"

namespace {

using bloch::Index;
using bloch::simd::Isa;

constexpr double kMaxUlp = 1.5;

// |got - ref| in units of the last place of a double of ref's size (ref in
// 64-bit long double, 11 bits finer than the result). Subnormal results count
// in the subnormal ulp.
double ulpError(double got, long double ref)
{
    if (ref == 0.0L)
        return got == 0.0 ? 0.0 : INFINITY;
    int er = 0;
    std::frexp(std::fabs(ref), &er);
    const long double ulp = std::ldexp(1.0L, std::max(er - 53, -1074));
    return static_cast<double>(std::fabs(static_cast<long double>(got) - ref) / ulp);
}

struct Errors {
    double sin = 0.0, cos = 0.0;
    double sinAt = 0.0, cosAt = 0.0;
};

Errors measure(const std::vector<double>& theta, Isa isa)
{
    std::vector<double> s(theta.size()), c(theta.size());
    EXPECT_TRUE(bloch::simd::sincosLanes(theta.data(), theta.size(), s.data(), c.data(), isa));
    Errors e;
    for (Index i = 0; i < theta.size(); ++i) {
        const long double t = theta[i];
        const double es = ulpError(s[i], std::sin(t));
        const double ec = ulpError(c[i], std::cos(t));
        if (es > e.sin) {
            e.sin = es;
            e.sinAt = theta[i];
        }
        if (ec > e.cos) {
            e.cos = ec;
            e.cosAt = theta[i];
        }
    }
    return e;
}

std::vector<Isa> lanesHere()
{
    std::vector<Isa> here;
    for (Isa isa : bloch::simd::kAllIsas)
        if (isa != Isa::Scalar && bloch::simd::isaSupported(isa))
            here.push_back(isa);
    return here;
}

std::vector<double> randomAngles(Index n, double range, std::mt19937_64& rng)
{
    // Uniform in theta, and uniform in log|theta| so that small angles count.
    std::uniform_real_distribution<double> u(-range, range);
    std::uniform_real_distribution<double> lg(-30.0, std::log10(range));
    std::vector<double> theta;
    for (Index i = 0; i < n; ++i)
        theta.push_back(i % 2 ? u(rng) : std::copysign(std::pow(10.0, lg(rng)), u(rng)));
    return theta;
}

// The doubles nearest k*pi/4 and their neighbours, for every k up to 1e3 rad:
// where the reduced angle is smallest relative to theta, and where the
// quadrant changes.
std::vector<double> nearQuarterPi()
{
    const long double quarterPi = 0.785398163397448309615660845819875721L;
    std::vector<double> theta;
    for (int k = -1274; k <= 1274; ++k) {
        double x = static_cast<double>(k * quarterPi);
        for (int step = 0; step < 3; ++step)
            x = std::nextafter(x, -INFINITY);
        for (int step = 0; step < 7; ++step, x = std::nextafter(x, INFINITY))
            theta.push_back(x);
    }
    return theta;
}

const std::vector<double> kSpecial = {
    0.0, 1e-300, 4.9e-324, 2.2250738585072014e-308, 1e-20, 0x1p-27, 1e-8, 0.5, 1.0,
    0x1.921fb54442d18p-1, 0x1.921fb54442d19p-1, 1e3, 999.999, 1e6, 1e8,
    // Beyond the reduction's range: libm's sin and cos.
    1.0000001e8, 1e10, 1e15, 1e300,
};

TEST(LaneSincos, ReferenceIsAccurateNearAMultipleOfPiOverTwo)
{
    // The double nearest 29*pi/2, the closest one below 1e3: cos is
    // -6.18980636588357700015e-19 (computed to 300 bits). long double libm
    // must get it to far better than a double ulp for the measures below.
    const long double c = std::cos(static_cast<long double>(0x1.6c6cbc45dc8dep+5));
    EXPECT_NEAR(static_cast<double>(c / -6.18980636588357700015e-19L), 1.0, 1e-17);
}

TEST(LaneSincos, ZeroIsExact)
{
    // The zero-field rule: theta = 0 must give sin 0 and cos 1 to the bit.
    for (Isa isa : lanesHere()) {
        const std::vector<double> theta = {0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0};
        std::vector<double> s(theta.size(), 1.0), c(theta.size(), 0.0);
        ASSERT_TRUE(bloch::simd::sincosLanes(theta.data(), theta.size(), s.data(), c.data(), isa));
        for (Index i = 0; i < theta.size(); ++i) {
            EXPECT_EQ(s[i], 0.0) << bloch::simd::isaName(isa);
            EXPECT_EQ(std::signbit(s[i]), std::signbit(theta[i])) << bloch::simd::isaName(isa);
            EXPECT_EQ(c[i], 1.0) << bloch::simd::isaName(isa);
        }
    }
}

TEST(LaneSincos, WithinBoundEverywhere)
{
    std::mt19937_64 rng(20240607);
    struct Set {
        const char* name;
        std::vector<double> theta;
    };
    std::vector<Set> sets = {
        {"random |theta| <= 1e3", randomAngles(2000000, 1e3, rng)},
        {"random |theta| <= 1e8", randomAngles(200000, 1e8, rng)},
        {"near k*pi/4", nearQuarterPi()},
        {"special", kSpecial},
    };
    for (double x : kSpecial)
        sets.back().theta.push_back(-x);
    ASSERT_FALSE(lanesHere().empty());
    for (Isa isa : lanesHere()) {
        for (const Set& set : sets) {
            const Errors e = measure(set.theta, isa);
            std::printf("%-7s %-22s max ulp: sin %.3f (at %.17g), cos %.3f (at %.17g)\n",
                        bloch::simd::isaName(isa), set.name, e.sin, e.sinAt, e.cos, e.cosAt);
            EXPECT_LE(e.sin, kMaxUlp) << bloch::simd::isaName(isa) << " " << set.name;
            EXPECT_LE(e.cos, kMaxUlp) << bloch::simd::isaName(isa) << " " << set.name;
        }
    }
}

TEST(LaneSincos, PartialVectorAndNoLanes)
{
    // One angle (a vector padded with zeros) gives the same as the full run.
    for (Isa isa : lanesHere()) {
        const double theta = 2.5;
        double s = 0.0, c = 0.0;
        ASSERT_TRUE(bloch::simd::sincosLanes(&theta, 1, &s, &c, isa));
        EXPECT_LE(ulpError(s, std::sin(2.5L)), kMaxUlp);
        EXPECT_LE(ulpError(c, std::cos(2.5L)), kMaxUlp);
    }
    double s = 0.0, c = 0.0;
    EXPECT_FALSE(bloch::simd::sincosLanes(nullptr, 0, &s, &c, Isa::Scalar));
}

}  // namespace
