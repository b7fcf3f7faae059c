// The chunk runner and the chunked ensemble run: every chunk exactly once,
// failures and stops that leave no thread behind, progress shown only on the
// calling thread, and an ensemble whose final M does not depend on how many
// threads carry it (and whose signal depends on it only through the chunks).

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/ensemble_run.h"
#include "core/progress_clock.h"
#include "core/simd/fast_ensemble.h"
#include "recording/record_ensemble.h"

namespace {

using bloch::Index;

TEST(ChunkRunner, RunsEveryChunkOnceOnEveryThreadCount)
{
    for (unsigned threads : {1u, 2u, 3u, 7u, 40u}) {
        for (Index chunks : {Index(0), Index(1), Index(5), Index(97)}) {
            std::vector<std::atomic<int>> runs(chunks);
            bloch::runChunks(chunks, threads, [&](Index c, bool) { ++runs[c]; });
            for (Index c = 0; c < chunks; ++c)
                EXPECT_EQ(runs[c].load(), 1) << threads << " threads, chunk " << c;
        }
    }
}

TEST(ChunkRunner, HooksRunOnTheCallingThreadOnly)
{
    struct Watch {
        std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> offThread{0};
        static bool ask(void* self)
        {
            Watch& w = *static_cast<Watch*>(self);
            w.offThread += std::this_thread::get_id() != w.caller;
            return false;
        }
    } watch;
    std::vector<double> fractions;
    std::atomic<int> flagWrong{0};
    bloch::RunHooks hooks;
    hooks.stop = bloch::StopCheck(Watch::ask, &watch);
    hooks.progress = [&](double f) {
        watch.offThread += std::this_thread::get_id() != watch.caller;
        fractions.push_back(f);
    };
    bloch::runChunks(64, 4, [&](Index, bool onCaller) {
        flagWrong += onCaller != (std::this_thread::get_id() == watch.caller);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }, hooks);
    EXPECT_EQ(watch.offThread.load(), 0);
    EXPECT_EQ(flagWrong.load(), 0);
    ASSERT_FALSE(fractions.empty());
    EXPECT_EQ(fractions.back(), 1.0);
    for (std::size_t k = 1; k < fractions.size(); ++k)
        EXPECT_LE(fractions[k - 1], fractions[k]);
}

// A failed allocation in a worker (or any exception) reaches the caller once
// every thread has stopped; chunks not yet started never start.
TEST(ChunkRunner, AFailureInAWorkerStopsTheRunAndIsRethrown)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> started{0};
    std::atomic<bool> thrown{false};
    const auto work = [&](Index, bool) {
        ++started;
        if (std::this_thread::get_id() != caller && !thrown.exchange(true))
            throw std::bad_alloc();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    EXPECT_THROW(bloch::runChunks(10000, 4, work), std::bad_alloc);
    const int atReturn = started.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(started.load(), atReturn) << "a chunk ran after runChunks returned";
    EXPECT_LT(atReturn, 10000);
}

TEST(ChunkRunner, AStopFromTheCallingThreadEndsEveryWorkerSoon)
{
    std::atomic<int> started{0};
    using Clock = std::chrono::steady_clock;
    Clock::time_point begin = Clock::now();
    const auto late = [](void* t) {
        return Clock::now() - *static_cast<Clock::time_point*>(t) > std::chrono::milliseconds(30);
    };
    bloch::RunHooks hooks;
    hooks.stop = bloch::StopCheck(late, &begin);
    EXPECT_THROW(bloch::runChunks(100000, 7, [&](Index, bool) {
                     ++started;
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 }, hooks),
                 bloch::Interrupted);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LT(took, 1.0);
    EXPECT_LT(started.load(), 100000);
}

TEST(ChunkRunner, ChunksFallOnLaneBlockBordersAndDoNotDependOnThreads)
{
    for (Index N : {Index(0), Index(1), Index(1000), Index(100000), Index(10000000)}) {
        const Index chunk = bloch::spinsPerChunk(N);
        EXPECT_EQ(chunk % bloch::simd::kMaxLanes, 0u) << N;
        EXPECT_LE(chunk, 8192u);
    }
    EXPECT_EQ(bloch::threadsFor(7, 3), 3u);
    EXPECT_EQ(bloch::threadsFor(7, 0), 1u);
    EXPECT_GE(bloch::threadsFor(0, 1000), 1u);
}

TEST(ProgressClock, SilentForTwoSecondsThenAtMostOnceASecond)
{
    using namespace std::chrono;
    const auto t0 = bloch::ProgressClock::Clock::now();
    bloch::ProgressClock clock(t0);
    char line[128];
    EXPECT_FALSE(clock.due(0.5, line, sizeof line, t0 + milliseconds(1999)));
    ASSERT_TRUE(clock.due(0.5, line, sizeof line, t0 + milliseconds(2000)));
    EXPECT_STREQ(line, " 50% done, 2.0 s spent, about 2.0 s left");
    EXPECT_FALSE(clock.due(0.6, line, sizeof line, t0 + milliseconds(2999)));
    ASSERT_TRUE(clock.due(0.8, line, sizeof line, t0 + milliseconds(4000)));
    EXPECT_STREQ(line, " 80% done, 4.0 s spent, about 1.0 s left");
}

// ---------------------------------------------------------------------------
// A recording ensemble through the chunked run.

struct Ensemble {
    bloch::SpinArrays spins;
    std::vector<double> B1, RS;
};

Ensemble randomEnsemble(Index n)
{
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Ensemble e;
    e.spins.resize(n);
    e.spins.resizeImaginary();
    for (Index i = 0; i < n; ++i) {
        e.spins.x[i] = u(gen);
        e.spins.y[i] = u(gen);
        e.spins.z[i] = u(gen);
        e.spins.cs[i] = 100 * u(gen);
        e.spins.T1[i] = 0.5 + u(gen) * 0.1;
        e.spins.T2[i] = 0.05 + u(gen) * 0.01;
        e.spins.M0[i] = 1.0;
        e.spins.B0[i] = 10 * u(gen);
        e.spins.Mx[i] = u(gen);
        e.spins.My[i] = u(gen);
        e.spins.Mz[i] = u(gen);
        if (i % 3 == 0) {
            e.spins.complexM[i] = 1;
            e.spins.Mix[i] = u(gen);
            e.spins.Miy[i] = u(gen);
            e.spins.Miz[i] = u(gen);
        }
        e.B1.push_back(1.0 + 0.2 * u(gen));
        e.RS.push_back(1.0 + 0.5 * u(gen));
    }
    return e;
}

struct Recorded {
    bloch::SpinArrays spins;
    bloch::SignalTrace signal;
};

Recorded record(Ensemble e, const bloch::PulseSteps& pulse, const bloch::RunPlan& plan)
{
    Recorded out{std::move(e.spins), bloch::zeroTrace(pulse.grid.N)};
    bloch::runEnsemble(plan, pulse.grid.N, out.spins,
                       {out.signal.re.data(), out.signal.im.data(), pulse.grid.N},
                       [&](const bloch::Chunk& c) {
                           bloch::recordEnsembleInto(c.re, c.im, pulse, e.B1.data() + c.first,
                                                     e.RS.data() + c.first, c.spins);
                       });
    return out;
}

TEST(EnsembleRun, FinalMIsTheSameToTheBitOnEveryThreadCount)
{
    const Index N = 1024;  // 256 spins a chunk
    std::vector<double> amp(N), phase(N), gx(N, 3.0), gy(N, -2.0), gz(N, 1.0);
    for (Index k = 0; k < N; ++k) {
        amp[k] = 200.0 * std::sin(0.003 * k);
        phase[k] = 0.001 * k;
    }
    const bloch::RfComponents rf = bloch::makeRfComponents(amp.data(), phase.data(), N);
    bloch::PulseSteps pulse{bloch::makeTimeGrid(2e-3, N), rf.rfx.data(), rf.rfy.data(),
                            gx.data(), gy.data(), gz.data()};
    ASSERT_EQ(bloch::spinsPerChunk(N), 256u);
    const Index n = 1037;  // four full chunks and a partial one
    const Ensemble e = randomEnsemble(n);

    const Recorded plain = record(e, pulse, {});
    bloch::RunPlan oneChunked;
    oneChunked.chunked = true;
    const Recorded chunkedOnOne = record(e, pulse, oneChunked);
    // On one thread the chunks add into the total in spin order: the plain sums.
    EXPECT_EQ(chunkedOnOne.signal.re, plain.signal.re);
    EXPECT_EQ(chunkedOnOne.signal.im, plain.signal.im);

    double total = 0.0;
    for (Index i = 0; i < n; ++i)
        total += std::hypot(e.spins.Mx[i], e.spins.My[i]) + std::hypot(e.spins.Mix[i], e.spins.Miy[i]);
    bloch::SignalTrace first;
    for (unsigned threads : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(threads);
        bloch::RunPlan plan;
        plan.threads = threads;
        const Recorded got = record(e, pulse, plan);
        EXPECT_EQ(got.spins.Mx, plain.spins.Mx);
        EXPECT_EQ(got.spins.My, plain.spins.My);
        EXPECT_EQ(got.spins.Mz, plain.spins.Mz);
        EXPECT_EQ(got.spins.Mix, plain.spins.Mix);
        EXPECT_EQ(got.spins.Miy, plain.spins.Miy);
        EXPECT_EQ(got.spins.Miz, plain.spins.Miz);
        if (threads == 1)
            continue;
        if (first.re.empty())
            first = got.signal;
        // Summed per chunk, chunks in order: the same for 2, 3 or 7 threads.
        EXPECT_EQ(got.signal.re, first.re);
        EXPECT_EQ(got.signal.im, first.im);
        // A reordered sum of n terms, each at most the spin's |M|.
        for (Index k = 0; k < N; ++k) {
            ASSERT_NEAR(got.signal.re[k], plain.signal.re[k], 1e-12 * total) << k;
            ASSERT_NEAR(got.signal.im[k], plain.signal.im[k], 1e-12 * total) << k;
        }
    }
}

}  // namespace
