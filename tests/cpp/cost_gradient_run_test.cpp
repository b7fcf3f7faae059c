// The cost and gradient on lanes and threads against the scalar pair loop
// (designCostGradient), in every instruction set this CPU runs: to 1e-12 of
// the cost and of the gradient's largest entry, over step angles that take
// every form of the lane step (each series tier, the exact form past 90
// degrees, zero fields); the same bits for every thread count; the cost
// alone as the cost beside the gradient; the stop check.

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/simd/isa.h"
#include "counting_stop.h"
#include "core/design/cost_gradient.h"
#include "core/design/cost_gradient_run.h"

using bloch::Index;
using bloch::Spinor;
using bloch::simd::Isa;

namespace {

struct Problem {
    std::vector<double> x, y;  // Hz
    double tp = 1e-3;
    std::vector<double> f, sc;
    std::vector<Spinor> targets;  // Ks x Kf, column-major
    double mu = 0.0;

    Index N() const { return x.size(); }
    double dt() const { return N() > 0 ? tp / static_cast<double>(N()) : 0.0; }
    bloch::Samples samples() const { return {x.data(), y.data(), N()}; }
    bloch::DesignGrid grid() const
    {
        return {f.data(), f.size(), sc.data(), sc.size(), targets.data()};
    }
};

// N samples of magnitude up to `peak` Hz over 1 ms, Kf offsets across
// +-`spread` Hz (0 among them where Kf is odd), Ks scale factors from 0.5
// to 1.5, random unit targets.
Problem randomProblem(unsigned seed, Index N, double peak, Index Kf, double spread, Index Ks,
                      double mu)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::normal_distribution<double> n(0.0, 1.0);
    Problem p;
    for (Index j = 0; j < N; ++j) {
        p.x.push_back(peak * u(rng));
        p.y.push_back(peak * u(rng));
    }
    for (Index o = 0; o < Kf; ++o)
        p.f.push_back(Kf > 1 ? spread * (2.0 * o / (Kf - 1) - 1.0) : spread);
    for (Index i = 0; i < Ks; ++i)
        p.sc.push_back(Ks > 1 ? 0.5 + static_cast<double>(i) / (Ks - 1) : 1.0);
    for (Index k = 0; k < Kf * Ks; ++k) {
        Spinor s{n(rng), n(rng), n(rng), n(rng)};
        const double m = std::sqrt(s.re0 * s.re0 + s.re1 * s.re1 + s.im0 * s.im0 + s.im1 * s.im1);
        p.targets.push_back({s.re0 / m, s.re1 / m, s.im0 / m, s.im1 / m});
    }
    p.mu = mu;
    return p;
}

struct Result {
    double cost = 0.0;
    std::vector<double> gx, gy;
};

Result scalar(const Problem& p)
{
    Result r{0.0, std::vector<double>(p.N()), std::vector<double>(p.N())};
    bloch::SpinorTrack psi(p.N());
    r.cost = bloch::designCostGradient(p.samples(), p.grid(), p.dt(), p.mu, psi,
                                       {r.gx.data(), r.gy.data()});
    return r;
}

Result run(const Problem& p, Isa isa, unsigned threads, bool gradient = true,
           const bloch::StopCheck& stop = {})
{
    Result r{0.0, std::vector<double>(p.N()), std::vector<double>(p.N())};
    bloch::DesignRun plan;
    plan.isa = isa;
    plan.threads = threads;
    plan.hooks.stop = stop;
    const bloch::Gradient g =
        gradient ? bloch::Gradient{r.gx.data(), r.gy.data()} : bloch::Gradient{};
    r.cost = bloch::designCostGradientRun(p.samples(), p.grid(), p.dt(), p.mu, g, plan);
    return r;
}

double largest(const Result& r)
{
    double m = 0.0;
    for (const auto* v : {&r.gx, &r.gy})
        for (double e : *v)
            m = std::max(m, std::fabs(e));
    return m;
}

double largestDifference(const Result& a, const Result& b)
{
    double m = 0.0;
    for (std::size_t j = 0; j < a.gx.size(); ++j)
        m = std::max({m, std::fabs(a.gx[j] - b.gx[j]), std::fabs(a.gy[j] - b.gy[j])});
    return m;
}

std::vector<Isa> isasHere()
{
    std::vector<Isa> here;
    for (Isa isa : bloch::simd::kAllIsas)
        if (bloch::simd::isaSupported(isa))
            here.push_back(isa);
    return here;
}

struct Case {
    const char* name;
    Problem p;
};

// Step angles 2*pi*|B|*dt: 1000 steps of 1 us at some 300 Hz turn by
// 0.002 rad (the short series), 100 steps of 10 us at 3 kHz by 0.2 rad
// (the middle one), 50 of 20 us at 10 kHz by 1.3 rad (the full one), 20 of
// 50 us at 12 kHz by up to 5 rad (the exact form, lanes mixing the forms).
std::vector<Case> cases()
{
    Problem zeros = randomProblem(6, 40, 4000.0, 3, 700.0, 3, 0.0);
    for (Index j : {3, 4, 17})
        zeros.x[j] = zeros.y[j] = 0.0;  // zero fields at f = 0
    Problem oneStep = randomProblem(8, 1, 3000.0, 5, 900.0, 1, 1e-6);
    // Fields of some 1e185 Hz, whose squares overflow, over steps of 1e-185
    // s: the same angles, |B| formed by scaling in the exact form.
    Problem huge = randomProblem(4, 20, 12000.0, 5, 3000.0, 4, 0.0);
    for (auto* v : {&huge.x, &huge.y, &huge.f})
        for (double& e : *v)
            e = std::ldexp(e, 600);
    huge.tp = std::ldexp(huge.tp, -600);
    Problem none = randomProblem(9, 0, 0.0, 4, 100.0, 3, 1e-6);
    return {
        {"short series, 1000 steps, 5 x 21 pairs",
         randomProblem(1, 1000, 300.0, 21, 500.0, 5, 0.0)},
        {"middle series, penalty", randomProblem(2, 100, 3000.0, 7, 1000.0, 3, 2e-6)},
        {"full series, 13 pairs", randomProblem(3, 50, 10000.0, 13, 2000.0, 1, 0.0)},
        {"exact form past 90 degrees", randomProblem(4, 20, 12000.0, 5, 3000.0, 4, 1e-6)},
        {"fields beyond 1e154 Hz", huge},
        {"runs of 128 steps and a part", randomProblem(5, 300, 1000.0, 3, 400.0, 2, 0.0)},
        // Past 2048 steps no block keeps a track: the costate goes forward.
        {"costate forward, 3000 steps", randomProblem(14, 3000, 600.0, 5, 400.0, 3, 1e-6)},
        {"zero-field steps", zeros},
        {"one step", oneStep},
        {"no steps", none},
    };
}

}  // namespace

TEST(CostGradientRun, AgreesWithThePairLoopInEveryInstructionSet)
{
    for (const Case& c : cases()) {
        const Result want = scalar(c.p);
        for (Isa isa : isasHere()) {
            SCOPED_TRACE(std::string(c.name) + ", " + bloch::simd::isaName(isa));
            const Result got = run(c.p, isa, 1);
            EXPECT_LE(std::fabs(got.cost - want.cost), 1e-12 * std::fabs(want.cost));
            EXPECT_LE(largestDifference(got, want), 1e-12 * largest(want));
        }
    }
}

TEST(CostGradientRun, GradientOfTheLanesMatchesCentralDifferencesOfTheirCost)
{
    // Independent of the pair loop: the lanes' own cost differenced, at step
    // angles of about 1 rad.
    Problem p = randomProblem(12, 16, 8000.0, 3, 600.0, 3, 1e-6);
    const Isa isa = bloch::simd::fastestIsa();
    const Result r = run(p, isa, 1);
    const double h = 1e-3;
    double worst = 0.0;
    for (Index j = 0; j < p.N(); ++j)
        for (std::vector<double>* part : {&p.x, &p.y}) {
            const double keep = (*part)[j];
            (*part)[j] = keep + h;
            const double up = run(p, isa, 1, false).cost;
            (*part)[j] = keep - h;
            const double down = run(p, isa, 1, false).cost;
            (*part)[j] = keep;
            const double g = part == &p.x ? r.gx[j] : r.gy[j];
            worst = std::max(worst, std::fabs(g - (up - down) / (2 * h)));
        }
    EXPECT_LT(worst, 1e-6 * largest(r));
}

TEST(CostGradientRun, SameBitsForEveryThreadCount)
{
    // 2000 steps: 32 pairs a chunk, so 7 chunks of 205 pairs, the last
    // part-full; 3000 steps (the costate forward): 13 chunks of 16.
    struct Row {
        Index N, chunk;
    };
    for (const Row& r : {Row{2000, 32}, Row{3000, 16}}) {
        const Problem p = randomProblem(10, r.N, 400.0, 41, 800.0, 5, 1e-6);
        ASSERT_EQ(bloch::pairsPerChunk(p.N()), r.chunk);
        for (Isa isa : isasHere()) {
            SCOPED_TRACE(bloch::simd::isaName(isa) + std::string(", N = ") + std::to_string(r.N));
            const Result one = run(p, isa, 1);
            for (unsigned threads : {2u, 3u, 7u, 0u}) {
                const Result many = run(p, isa, threads);
                EXPECT_EQ(many.cost, one.cost) << threads << " threads";
                EXPECT_EQ(many.gx, one.gx) << threads << " threads";
                EXPECT_EQ(many.gy, one.gy) << threads << " threads";
            }
            // The cost alone runs the state passes only, summed alike.
            EXPECT_EQ(run(p, isa, 3, false).cost, one.cost);
        }
    }
}

TEST(CostGradientRun, ChunksHoldSomeTwoToTheSixteenPairStepsInWholeBlocks)
{
    struct Row {
        Index N, pairs;
    };
    for (const Row& r : {Row{0, 1024}, {1, 1024}, {64, 1024}, {100, 512}, {1000, 64},
                         {2000, 32}, {8192, 8}, {1000000, 8}})
        EXPECT_EQ(bloch::pairsPerChunk(r.N), r.pairs) << "N = " << r.N;
}

TEST(CostGradientRun, StopCheckEndsTheRunOnAnyThreadCount)
{
    // 40 pairs of 20000 steps: five chunks of 8 pairs, asked between them:
    // on one thread the third check comes after two chunks; on three, the
    // second comes at the latest once the workers are done.
    const Problem p = randomProblem(11, 20000, 300.0, 40, 500.0, 1, 0.0);
    for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        fixtures::CountingStop stop;
        stop.after = threads == 1 ? 2 : 1;
        EXPECT_THROW(run(p, bloch::simd::fastestIsa(), threads, true, stop.check()),
                     bloch::Interrupted);
        EXPECT_EQ(stop.asked, stop.after + 1);
    }
    // One chunk of 8 pairs of 2e5 steps, some 5e6 spinor steps: asked
    // inside it too, once per 2^20, besides before and after it.
    const Problem one = randomProblem(13, 200000, 300.0, 8, 500.0, 1, 0.0);
    ASSERT_EQ(bloch::pairsPerChunk(one.N()), 8);
    fixtures::CountingStop never;
    run(one, bloch::simd::fastestIsa(), 1, true, never.check());
    EXPECT_GE(never.asked, 2 + 4);
}
