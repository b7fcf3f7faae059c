// Diffusing spins: the random walk's statistics against the Gaussian it
// draws from, the Stejskal-Tanner attenuation of a pulsed-gradient spin echo,
// and the walk's bits: the same for every thread count and chunking and for
// every instruction set's lanes, again for the same seed and not for another,
// and a spin of D = 0 exactly a still one.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/constants.h"
#include "core/ensemble_run.h"
#include "core/random_walk.h"
#include "core/simd/fast_ensemble.h"
#include "core/transmit_paths.h"
#include "core/recording/record_ensemble.h"
#include "core/recording/record_precession.h"

namespace {

using bloch::Index;
using bloch::simd::Isa;

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Free diffusion: after K steps of dt each axis has moved by a Gaussian of
// variance 2*D*K*dt, the axes independent. Over n spins the sample variance
// has a relative standard error of sqrt(2/n), a covariance between axes one
// of 1/sqrt(n) (of the variance), a mean one of 1/sqrt(n) (of the spread);
// the bounds are four of them.
TEST(RandomWalk, FreeDiffusionHasVarianceTwoDt)
{
    const Index n = 100000, K = 40;
    const double D = 2.3e-9, dt = 1e-4;
    const double spread = bloch::walkSpread(D, dt);
    const double variance = 2.0 * D * K * dt;
    double sum[3] = {}, square[3] = {}, cross[3] = {};
    for (Index i = 0; i < n; ++i) {
        bloch::Vec3 r{0.5, -1.0, 2.0};
        for (Index k = 0; k < K; ++k)
            r = bloch::walkStep(r, spread, 7, std::uint64_t(i), std::uint64_t(k));
        const double d[3] = {r.x - 0.5, r.y + 1.0, r.z - 2.0};
        for (int a = 0; a < 3; ++a) {
            sum[a] += d[a];
            square[a] += d[a] * d[a];
            cross[a] += d[a] * d[(a + 1) % 3];
        }
    }
    const double N = double(n);
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(square[a] / N / variance, 1.0, 4.0 * std::sqrt(2.0 / N)) << "axis " << a;
        EXPECT_NEAR(cross[a] / N / variance, 0.0, 4.0 / std::sqrt(N)) << "axes " << a;
        EXPECT_NEAR(sum[a] / N / std::sqrt(variance), 0.0, 4.0 / std::sqrt(N)) << "axis " << a;
    }
}

TEST(RandomWalk, NoSpreadLeavesThePositionAlone)
{
    const bloch::Vec3 r{-0.0, 1e-300, 3.0};
    const bloch::Vec3 s = bloch::walkStep(r, 0.0, 1, 2, 3);
    EXPECT_TRUE(sameBits(s.x, r.x) && sameBits(s.y, r.y) && sameBits(s.z, r.z));
}

// A pulsed-gradient spin echo of hard pulses, one step each: 90 degrees
// about x, a gradient lobe of `lobe` steps along g, `gap` steps of none, 180
// degrees about y, the same lobe again. The refocusing pulse turns the first
// lobe's phase over, so the spins see an effective gradient of +g then -g.
struct SpinEcho {
    std::vector<double> amp, phase, gx, gy, gz;
    bloch::RfComponents rf;
    bloch::PulseSteps steps;
    std::vector<double> effective;  // the effective gradient's size per step

    std::vector<double> durations;  // each step's length
    bloch::StepLengths lengths;

    // With `gapSteps` > 0, the steps between the lobes last gapSteps*dt each
    // (a grid of two step lengths), `gap` of them.
    SpinEcho(double dt, Index lobe, Index gap, double g, const bloch::Vec3& direction,
             double gapSteps = 0.0)
    {
        const auto add = [&](double rfAmp, double rfPhase, double G, double sign) {
            amp.push_back(rfAmp);
            phase.push_back(rfPhase);
            gx.push_back(G * direction.x);
            gy.push_back(G * direction.y);
            gz.push_back(G * direction.z);
            effective.push_back(sign * G);
            durations.push_back(dt);
        };
        add(0.25 / dt, 0.0, 0.0, 0.0);
        for (Index k = 0; k < lobe; ++k)
            add(0.0, 0.0, g, 1.0);
        for (Index k = 0; k < gap; ++k) {
            add(0.0, 0.0, 0.0, 0.0);
            if (gapSteps > 0.0)
                durations.back() = gapSteps * dt;
        }
        add(0.5 / dt, bloch::kPi / 2.0, 0.0, 0.0);
        for (Index k = 0; k < lobe; ++k)
            add(0.0, 0.0, g, -1.0);
        const Index N = Index(amp.size());
        rf = bloch::makeRfComponents(amp.data(), phase.data(), N);
        const bloch::TimeGrid grid = gapSteps > 0.0
                                         ? bloch::makeTimeGrid(durations.data(), N, lengths)
                                         : bloch::makeTimeGrid(dt * double(N), N);
        steps = {grid, rf.rfx.data(), rf.rfy.data(), gx.data(), gy.data(), gz.data()};
    }

    // The b-value of the steps as taken: the field of step k is that at the
    // spin's place when the step begins, and each step's displacement has
    // variance 2*D*dt per axis, so the echo's phase is a sum of Gaussians of
    // variance (2*pi*dt)^2 * 2*D*dt * (the effective gradient after each
    // step)^2, summed: |S| = exp(-b*D) with b below.
    // With steps of their own lengths dt_j: the sum over steps of
    // dt_j * (the effective gradient's area after step j)^2.
    double bValue() const
    {
        double b = 0.0, after = 0.0;
        for (std::size_t j = effective.size(); j-- > 0;) {
            b += durations[j] * after * after;
            after += effective[j] * durations[j];
        }
        return (2.0 * bloch::kPi) * (2.0 * bloch::kPi) * b;
    }
};

bloch::SpinArrays diffusingSpins(Index n, double D)
{
    bloch::SpinArrays s;
    s.resize(n);
    s.D.assign(n, D);
    for (Index i = 0; i < n; ++i) {
        s.x[i] = 1e-5 * std::sin(0.37 * double(i));
        s.y[i] = 1e-5 * std::cos(0.11 * double(i));
        s.Mz[i] = 1.0;
        s.T1[i] = HUGE_VAL;
        s.T2[i] = HUGE_VAL;
        s.M0[i] = 1.0;
    }
    return s;
}

// Every spin through the pulse on `threads` threads, chunks of `chunk`
// spins (0: the run's own), the walk keyed by `seed`.
void runIdeal(const bloch::PulseSteps& pulse, bloch::SpinArrays& spins, unsigned threads,
              Index chunk, std::uint64_t seed, Isa isa = bloch::simd::fastestIsa())
{
    bloch::RunPlan plan;
    plan.threads = threads;
    plan.chunked = chunk > 0;
    plan.chunkSpins = chunk;
    plan.seed = seed;
    bloch::runEnsemble(plan, pulse.grid.N, spins, {}, [&](const bloch::Chunk& c) {
        bloch::simulateIdeal(pulse, c.spins, isa, c.stop);
    });
}

// The Stejskal-Tanner attenuation for 1e5 spins at three b-values, the
// gradient along a diagonal so that every axis walks. The magnitude of a
// mean of n unit phasors has a standard error of at most 1/sqrt(2n) (about
// 2.2e-3 for n = 1e5); the bound is four of them. The b-value of the steps
// is also held to the rectangular lobes' closed form
// (2*pi*G)^2 * delta^2 * (Delta - delta/3), to the discretisation's error.
//
// The last case is the same echo on a grid of two step lengths, its gap in
// steps four times as long (the events' grid of a sequence): the b-value of
// its steps weighs each step by its own length.
TEST(RandomWalk, SpinEchoAttenuatesAsStejskalTanner)
{
    const Index n = 100000, lobe = 60, gap = 120;
    const double dt = 1e-4, D = 2e-9;
    const bloch::Vec3 diagonal{1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0)};
    struct Case {
        double b;
        Index gap;
        double gapSteps;  // 0: every step dt
    };
    for (const Case c : {Case{0.3e9, gap, 0.0}, Case{0.7e9, gap, 0.0}, Case{1.0e9, gap, 0.0},
                         Case{0.7e9, gap / 4, 4.0}}) {
        const double b = c.b;
        const double gapLength = (c.gapSteps > 0.0 ? c.gapSteps : 1.0) * dt;
        const double delta = lobe * dt, Delta = delta + double(c.gap) * gapLength + dt;
        const double g = std::sqrt(b / (delta * delta * (Delta - delta / 3.0))) / (2.0 * bloch::kPi);
        const SpinEcho echo(dt, lobe, c.gap, g, diagonal, c.gapSteps);
        const double bSteps = echo.bValue();
        EXPECT_NEAR(bSteps / b, 1.0, 0.02) << "b = " << b;
        bloch::SpinArrays spins = diffusingSpins(n, D);
        runIdeal(echo.steps, spins, 4, 0, 3);
        double re = 0.0, im = 0.0;
        for (Index i = 0; i < n; ++i) {
            re += spins.Mx[i];
            im += spins.My[i];
        }
        const double S = std::hypot(re, im) / double(n);
        EXPECT_NEAR(S, std::exp(-bSteps * D), 4.0 / std::sqrt(2.0 * double(n))) << "b = " << b;
    }
}

// A small echo for the bit checks: a few hundred spins, some still.
struct Small {
    SpinEcho echo{1e-4, 20, 10, 2e7, {0.6, 0.0, 0.8}};
    bloch::SpinArrays spins = diffusingSpins(301, 3e-9);
    Small()
    {
        for (Index i = 0; i < spins.n; i += 7)
            spins.D[i] = 0.0;
    }
};

void expectSameM(const bloch::SpinArrays& a, const bloch::SpinArrays& b, const char* what)
{
    ASSERT_EQ(a.n, b.n);
    for (Index i = 0; i < a.n; ++i)
        ASSERT_TRUE(sameBits(a.Mx[i], b.Mx[i]) && sameBits(a.My[i], b.My[i]) &&
                    sameBits(a.Mz[i], b.Mz[i]))
            << what << ", spin " << i;
}

TEST(RandomWalk, SameBitsForEveryThreadCountAndChunking)
{
    const Small s;
    bloch::SpinArrays whole = s.spins;
    runIdeal(s.echo.steps, whole, 1, 0, 5);
    for (const unsigned threads : {1u, 3u, 8u})
        for (const Index chunk : {Index(16), Index(64)}) {
            bloch::SpinArrays chunked = s.spins;
            runIdeal(s.echo.steps, chunked, threads, chunk, 5);
            expectSameM(whole, chunked, "chunked");
        }
}

TEST(RandomWalk, SameSeedSameBitsAnotherSeedAnotherWalk)
{
    const Small s;
    bloch::SpinArrays a = s.spins, b = s.spins, c = s.spins;
    runIdeal(s.echo.steps, a, 2, 32, 11);
    runIdeal(s.echo.steps, b, 2, 32, 11);
    runIdeal(s.echo.steps, c, 2, 32, 12);
    expectSameM(a, b, "same seed");
    Index differ = 0;
    for (Index i = 0; i < a.n; ++i)
        differ += a.Mx[i] != c.Mx[i];
    // Every diffusing spin (six in seven) walks differently.
    EXPECT_EQ(differ, a.n - (a.n + 6) / 7);
}

// D = 0 in every spin, or in some: those spins come out exactly as without
// any D, in every function that reads r, on every path.
TEST(RandomWalk, StillSpinsOfNoDiffusionAreStillSpins)
{
    const Small s;
    for (const Isa isa : bloch::simd::kAllIsas) {
        if (!bloch::simd::isaSupported(isa))
            continue;
        bloch::SpinArrays none = s.spins, zero = s.spins, some = s.spins;
        none.D.clear();
        zero.D.assign(zero.n, 0.0);
        bloch::simulateIdeal(s.echo.steps, none, isa);
        bloch::simulateIdeal(s.echo.steps, zero, isa);
        bloch::simulateIdeal(s.echo.steps, some, isa);
        expectSameM(none, zero, bloch::simd::isaName(isa));
        for (Index i = 0; i < s.spins.n; i += 7)
            ASSERT_TRUE(sameBits(none.Mx[i], some.Mx[i]) && sameBits(none.My[i], some.My[i]))
                << bloch::simd::isaName(isa) << ", still spin " << i;

        const std::vector<double> B1(s.spins.n, 1.0), RS(s.spins.n, 1.0);
        bloch::SpinArrays rNone = s.spins, rZero = s.spins;
        rNone.D.clear();
        rZero.D.assign(rZero.n, 0.0);
        const bloch::SignalTrace tNone =
            bloch::recordEnsemble(s.echo.steps, B1.data(), RS.data(), rNone, isa);
        const bloch::SignalTrace tZero =
            bloch::recordEnsemble(s.echo.steps, B1.data(), RS.data(), rZero, isa);
        for (std::size_t k = 0; k < tNone.re.size(); ++k)
            ASSERT_TRUE(sameBits(tNone.re[k], tZero.re[k]) && sameBits(tNone.im[k], tZero.im[k]))
                << bloch::simd::isaName(isa) << ", step " << k;
    }
}

// Every instruction set's lanes walk as the scalar loop does: the same draws
// put every spin at the same places, so the final M agree to the rounding
// of the steps (a different draw would move a spin by micrometres and turn
// its phase by a good part of a radian).
//
// On each grid the lanes know: equal steps, two lengths (a table per
// length), and a length per step (none repeating: no table).
TEST(RandomWalk, LanesWalkAsTheScalarLoop)
{
    const Small s;
    const SpinEcho twoLengths{1e-4, 20, 4, 2e7, {0.6, 0.0, 0.8}, 3.0};
    SpinEcho ownLengths = s.echo;
    for (std::size_t k = 0; k < ownLengths.durations.size(); ++k)
        ownLengths.durations[k] = 1e-4 * (1.0 + 1e-3 * double(k));
    const Index N = ownLengths.steps.grid.N;
    ownLengths.steps.grid =
        bloch::makeTimeGrid(ownLengths.durations.data(), N, ownLengths.lengths);
    for (const SpinEcho* echo : {&s.echo, &twoLengths, static_cast<const SpinEcho*>(&ownLengths)}) {
        const bloch::PulseSteps& pulse = echo->steps;
        bloch::SpinArrays scalar = s.spins;
        bloch::simulateIdeal(pulse, scalar, Isa::Scalar);
        bloch::SpinArrays still = s.spins;
        still.D.clear();
        bloch::simulateIdeal(pulse, still, Isa::Scalar);
        double moved = 0.0;
        for (Index i = 0; i < s.spins.n; ++i)
            moved = std::fmax(moved, std::fabs(scalar.My[i] - still.My[i]));
        EXPECT_GT(moved, 0.1) << "the walk turns the spins' phases";
        for (const Isa isa : bloch::simd::kLaneIsas) {
            if (!bloch::simd::isaSupported(isa))
                continue;
            bloch::SpinArrays lanes = s.spins;
            bloch::simulateIdeal(pulse, lanes, isa);
            for (Index i = 0; i < s.spins.n; ++i) {
                EXPECT_NEAR(lanes.Mx[i], scalar.Mx[i], 1e-12) << bloch::simd::isaName(isa);
                EXPECT_NEAR(lanes.My[i], scalar.My[i], 1e-12) << bloch::simd::isaName(isa);
            }
            // Free precession's polar lanes walk the same way.
            bloch::SpinArrays p0 = s.spins, p1 = s.spins;
            for (bloch::SpinArrays* p : {&p0, &p1})
                for (Index i = 0; i < p->n; ++i) {
                    p->Mx[i] = 1.0;
                    p->Mz[i] = 0.0;
                }
            bloch::recordPrecession(pulse, p0, Isa::Scalar);
            bloch::recordPrecession(pulse, p1, isa);
            for (Index i = 0; i < s.spins.n; ++i)
                EXPECT_NEAR(p1.My[i], p0.My[i], 1e-12) << bloch::simd::isaName(isa) << " " << i;
        }
    }
}

// Spins that both move (v) and diffuse: each step's place is r + v*t from
// where the walk has got to, in the lanes as in the scalar loop, and the
// walk adds to the flow's phase.
TEST(RandomWalk, MovingSpinsWalkFromWhereTheyFlow)
{
    const Small s;
    bloch::SpinArrays start = s.spins;
    start.vx.assign(start.n, 0.05);
    start.vy.assign(start.n, -0.02);
    start.vz.assign(start.n, 0.01);
    bloch::SpinArrays scalar = start, flowing = start;
    flowing.D.clear();
    bloch::simulateIdeal(s.echo.steps, scalar, Isa::Scalar);
    bloch::simulateIdeal(s.echo.steps, flowing, Isa::Scalar);
    double moved = 0.0;
    for (Index i = 0; i < start.n; ++i)
        moved = std::fmax(moved, std::fabs(scalar.My[i] - flowing.My[i]));
    EXPECT_GT(moved, 0.1);
    for (const Isa isa : bloch::simd::kLaneIsas) {
        if (!bloch::simd::isaSupported(isa))
            continue;
        bloch::SpinArrays lanes = start;
        bloch::simulateIdeal(s.echo.steps, lanes, isa);
        for (Index i = 0; i < start.n; ++i) {
            EXPECT_NEAR(lanes.Mx[i], scalar.Mx[i], 1e-12) << bloch::simd::isaName(isa);
            EXPECT_NEAR(lanes.My[i], scalar.My[i], 1e-12) << bloch::simd::isaName(isa);
        }
        bloch::SpinArrays p0 = start;
        for (Index i = 0; i < p0.n; ++i) {
            p0.Mx[i] = 1.0;
            p0.Mz[i] = 0.0;
        }
        bloch::SpinArrays p1 = p0;
        bloch::recordPrecession(s.echo.steps, p0, Isa::Scalar);
        bloch::recordPrecession(s.echo.steps, p1, isa);
        for (Index i = 0; i < start.n; ++i)
            EXPECT_NEAR(p1.My[i], p0.My[i], 1e-12) << bloch::simd::isaName(isa);
    }
}

// A run long enough to go through in tiles of steps (core/stop_check.h):
// the walking spins carry their places from one tile to the next, in the
// lanes as in the scalar loop (restarting at r would shift every phase by a
// good part of a radian by the end).
TEST(RandomWalk, WalksGoOnAcrossTilesOfSteps)
{
    const Index n = 70, N = 40000;
    std::vector<double> amp(N, 0.0), phase(N, 0.0), gx(N, 8e4), gy(N, 0.0), gz(N, -3e4);
    const bloch::RfComponents rf = bloch::makeRfComponents(amp.data(), phase.data(), N);
    const bloch::PulseSteps pulse{bloch::makeTimeGrid(1e-5 * double(N), N), rf.rfx.data(),
                                  rf.rfy.data(), gx.data(), gy.data(), gz.data()};
    bloch::SpinArrays start = diffusingSpins(n, 2e-9);
    for (Index i = 0; i < n; ++i) {
        start.Mx[i] = 1.0;
        start.Mz[i] = 0.0;
    }
    bloch::SpinArrays scalar = start, still = start;
    still.D.clear();
    bloch::simulateIdeal(pulse, scalar, Isa::Scalar);
    bloch::simulateIdeal(pulse, still, Isa::Scalar);
    double turned = 0.0;
    for (Index i = 0; i < n; ++i)
        turned = std::fmax(turned, std::fabs(std::atan2(scalar.My[i], scalar.Mx[i]) -
                                             std::atan2(still.My[i], still.Mx[i])));
    EXPECT_GT(turned, 0.2);
    for (const Isa isa : bloch::simd::kLaneIsas) {
        if (!bloch::simd::isaSupported(isa))
            continue;
        bloch::SpinArrays lanes = start;
        bloch::simulateIdeal(pulse, lanes, isa);
        for (Index i = 0; i < n; ++i) {
            EXPECT_NEAR(lanes.Mx[i], scalar.Mx[i], 1e-10) << bloch::simd::isaName(isa) << " " << i;
            EXPECT_NEAR(lanes.My[i], scalar.My[i], 1e-10) << bloch::simd::isaName(isa) << " " << i;
        }
    }
}

}  // namespace
