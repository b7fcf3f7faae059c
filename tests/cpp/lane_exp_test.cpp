// The lanes' own exp against long double libm, for every instruction set this
// machine runs: the error in ulp of the double result over the whole range
// that relaxation factors exp(-(dt/T)) take, [-746, 0]: uniform, uniform in
// log|x| down to the smallest doubles, the results that are subnormal or
// round to 0, and the doubles nearest multiples of ln2/2 (where the reduction
// changes n). -Inf (T = 0) must give 0, and -0 and 0 (T = Inf) exactly 1.
// lane_exp.h promises 1.25 ulp where the set fuses multiply-adds, 1.5 ulp
// where it does not (SSE2).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/simd/fast_ensemble.h"

namespace {

using bloch::Index;
using bloch::simd::Isa;

double maxUlp(Isa isa)
{
    return isa == Isa::Sse2 ? 1.5 : 1.25;
}

// |got - ref| in units of the last place of a double of ref's size (ref in
// 64-bit long double, 11 bits finer than the result). Subnormal results count
// in the subnormal ulp; a reference below half the least subnormal counts in
// that ulp too, so that 0 for it is within the bound.
double ulpError(double got, long double ref)
{
    int er = 0;
    std::frexp(std::fabs(ref), &er);
    const long double ulp = std::ldexp(1.0L, std::max(er - 53, -1074));
    return static_cast<double>(std::fabs(static_cast<long double>(got) - ref) / ulp);
}

std::vector<Isa> lanesHere()
{
    std::vector<Isa> here;
    for (Isa isa : bloch::simd::kAllIsas)
        if (isa != Isa::Scalar && bloch::simd::isaSupported(isa))
            here.push_back(isa);
    return here;
}

std::vector<double> lanesExp(const std::vector<double>& x, Isa isa)
{
    std::vector<double> e(x.size());
    EXPECT_TRUE(bloch::simd::expLanes(x.data(), Index(x.size()), e.data(), isa));
    return e;
}

std::vector<double> uniform(Index n, double lo, double hi, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> x;
    for (Index i = 0; i < n; ++i)
        x.push_back(u(rng));
    return x;
}

// -10^u for u uniform in [-320, log10 746]: the tiny arguments of T much
// longer than dt as well as the large ones.
std::vector<double> logUniform(Index n, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> u(-320.0, std::log10(746.0));
    std::vector<double> x;
    for (Index i = 0; i < n; ++i)
        x.push_back(-std::pow(10.0, u(rng)));
    return x;
}

// The doubles nearest -k*ln2/2 and their neighbours, k up to 2152.
std::vector<double> nearHalfLn2()
{
    const long double halfLn2 = 0.346573590279972654708616060729088284L;
    std::vector<double> x;
    for (int k = 0; k <= 2152; ++k) {
        double v = static_cast<double>(-k * halfLn2);
        for (int step = 0; step < 2; ++step)
            v = std::nextafter(v, -INFINITY);
        for (int step = 0; step < 5; ++step, v = std::nextafter(v, INFINITY))
            x.push_back(v);
    }
    return x;
}

TEST(LaneExp, EdgesOfRelaxation)
{
    // T = Inf: x = -0 (or 0 where dt = 0), exactly no decay; T = 0: x = -Inf,
    // exactly full decay; the smallest arguments, whose exp rounds to 1.
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> x = {-0.0, 0.0, -inf, -4.9e-324, -1e-300, -0x1p-54, -1e-17,
                                   -1e4, -1e300, -std::numeric_limits<double>::max()};
    const std::vector<double> want = {1.0, 1.0, 0.0, 1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0};
    for (Isa isa : lanesHere()) {
        const std::vector<double> e = lanesExp(x, isa);
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(e[i], want[i]) << bloch::simd::isaName(isa) << " at " << x[i];
            EXPECT_EQ(e[i], std::exp(x[i])) << bloch::simd::isaName(isa) << " at " << x[i];
        }
        const std::vector<double> nan = lanesExp({std::nan("")}, isa);
        EXPECT_TRUE(std::isnan(nan[0])) << bloch::simd::isaName(isa);
    }
}

TEST(LaneExp, SubnormalResultsRoundOnce)
{
    // exp(x) below 2^-1022 for x < -708.40: p*2^n rounded once into the
    // subnormal range, within the bound in the subnormal ulp (near 2^-1022
    // the error of p still counts nearly as in a normal ulp; further down it
    // vanishes against the subnormal ulp, and the error tends to half of one),
    // and the subnormals come out nonzero, not flushed.
    std::mt19937_64 rng(7);
    const std::vector<double> x = uniform(200000, -745.2, -708.3, rng);
    for (Isa isa : lanesHere()) {
        const std::vector<double> e = lanesExp(x, isa);
        double worst = 0.0;
        Index subnormal = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const long double ref = std::exp(static_cast<long double>(x[i]));
            if (ref < 0x1p-1022L) {
                worst = std::max(worst, ulpError(e[i], ref));
                subnormal += e[i] > 0.0 && e[i] < 0x1p-1022;
            }
        }
        std::printf("%-7s subnormal results: max ulp %.3f\n", bloch::simd::isaName(isa), worst);
        EXPECT_LE(worst, maxUlp(isa)) << bloch::simd::isaName(isa);
        EXPECT_GT(subnormal, Index(100000)) << bloch::simd::isaName(isa);
    }
}

TEST(LaneExp, WithinBoundOverTheWholeRange)
{
    std::mt19937_64 rng(20270104);
    struct Set {
        const char* name;
        std::vector<double> x;
    };
    const std::vector<Set> sets = {
        {"uniform [-746, 0]", uniform(2000000, -746.0, 0.0, rng)},
        {"uniform [-1, 0]", uniform(1000000, -1.0, 0.0, rng)},
        {"uniform [-2^-15, 0] (tiny series)", uniform(1000000, -0x1p-15, 0.0, rng)},
        {"uniform [-2^-14, 0] (tiny and short)", uniform(1000000, -0x1p-14, 0.0, rng)},
        {"uniform [-2^-9, 0] (short series)", uniform(1000000, -0x1p-9, 0.0, rng)},
        {"uniform [-2^-8, 0] (both forms)", uniform(1000000, -0x1p-8, 0.0, rng)},
        {"log-uniform to 1e-320", logUniform(1000000, rng)},
        {"near -k*ln2/2", nearHalfLn2()},
    };
    ASSERT_FALSE(lanesHere().empty());
    for (Isa isa : lanesHere())
        for (const Set& set : sets) {
            const std::vector<double> e = lanesExp(set.x, isa);
            double worst = 0.0, at = 0.0;
            for (std::size_t i = 0; i < set.x.size(); ++i) {
                const double err = ulpError(e[i], std::exp(static_cast<long double>(set.x[i])));
                if (err > worst) {
                    worst = err;
                    at = set.x[i];
                }
            }
            std::printf("%-7s %-34s max ulp %.3f (at %.17g)\n", bloch::simd::isaName(isa),
                        set.name, worst, at);
            EXPECT_LE(worst, maxUlp(isa)) << bloch::simd::isaName(isa) << ", " << set.name;
        }
}

TEST(LaneExp, ALanesBitsDoNotDependOnTheLanesBesideIt)
{
    // Each lane takes the short series or the full form by its own
    // argument: arguments around the short series' limit, side by side in
    // vectors that mix both forms, give the bits each gives alone (in a
    // vector padded with zeros).
    std::mt19937_64 rng(11);
    std::vector<double> x = uniform(4000, -0x1p-8, 0.0, rng);
    for (const double v : uniform(4000, -0x1p-14, 0.0, rng))
        x.push_back(v);
    for (Isa isa : lanesHere()) {
        const std::vector<double> e = lanesExp(x, isa);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(e[i], lanesExp({x[i]}, isa)[0]) << bloch::simd::isaName(isa) << " at " << x[i];
    }
}

TEST(LaneExp, ReferenceIsAccurate)
{
    // long double libm must be far finer than a double ulp for the measures
    // above: exp(-1) and exp(-700) to 30 digits.
    EXPECT_NEAR(static_cast<double>(std::exp(-1.0L) / 0.367879441171442321595523770161L), 1.0,
                1e-18);
    EXPECT_NEAR(static_cast<double>(std::exp(-700.0L) / 9.85967654375977085670537294785e-305L), 1.0,
                1e-18);
}

}  // namespace
