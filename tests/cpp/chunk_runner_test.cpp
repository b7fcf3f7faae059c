// The chunk runner and the chunked ensemble run: every chunk exactly once,
// failures and stops that leave no thread behind, progress shown only on the
// calling thread, and an ensemble whose final M and signal do not depend on
// how many threads carry it.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lane_test_support.h"
#include "random_ensemble.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include "core/ensemble_run.h"
#include "core/worker_pool.h"
#include "core/progress_clock.h"
#include "core/simd/fast_ensemble.h"
#include "core/recording/record_ensemble.h"

namespace {

using bloch::Index;

TEST(ChunkRunner, RunsEveryChunkOnceOnEveryThreadCount)
{
    for (bool kept : {true, false}) {
        bloch::keepWorkers(kept);
        for (unsigned threads : {1u, 2u, 3u, 7u, 40u, 3u}) {
            for (Index chunks : {Index(0), Index(1), Index(5), Index(97)}) {
                std::vector<std::atomic<int>> runs(chunks);
                bloch::runChunks(chunks, threads, [&](Index c, bool) { ++runs[c]; });
                for (Index c = 0; c < chunks; ++c)
                    EXPECT_EQ(runs[c].load(), 1)
                        << threads << " threads, chunk " << c << (kept ? ", kept workers" : "");
            }
        }
    }
    bloch::keepWorkers(true);
}

// The threads of one call stay for the next: a second run on as many threads
// starts none (the pool no larger), and a call on five threads runs on at
// most four besides the caller.
TEST(ChunkRunner, KeptWorkersCarryTheNextCallToo)
{
    const auto threadsOf = [](unsigned threads) {
        std::mutex m;
        std::set<std::thread::id> ran;
        bloch::runChunks(200, threads, [&](Index, bool) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::lock_guard<std::mutex> lock(m);
            ran.insert(std::this_thread::get_id());
        });
        ran.erase(std::this_thread::get_id());
        return ran;
    };
    const std::set<std::thread::id> first = threadsOf(5);
    const unsigned kept = bloch::chunkWorkers().workers();
    EXPECT_GE(kept, 4u);
    const std::set<std::thread::id> second = threadsOf(5);
    EXPECT_EQ(bloch::chunkWorkers().workers(), kept);
    EXPECT_FALSE(second.empty());
    EXPECT_LE(first.size(), 4u);
    EXPECT_LE(second.size(), 4u);
}

// While the kept workers carry a call, another (from inside a chunk, on the
// calling thread or a worker, or from a second thread at the same time)
// runs on threads of its own: every chunk of each once, and no deadlock.
TEST(ChunkRunner, ACallWhileTheWorkersAreBusyRunsOnThreadsOfItsOwn)
{
    const Index outer = 12, inner = 30;
    std::vector<std::atomic<int>> runs(outer * inner);
    bloch::runChunks(outer, 4, [&](Index c, bool) {
        bloch::runChunks(inner, 3, [&](Index k, bool) { ++runs[c * inner + k]; });
    });
    for (Index c = 0; c < outer * inner; ++c)
        EXPECT_EQ(runs[c].load(), 1) << c;

    std::vector<std::atomic<int>> a(500), b(500);
    const auto count = [](std::vector<std::atomic<int>>& v) {
        bloch::runChunks(v.size(), 4, [&](Index c, bool) {
            ++v[c];
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        });
    };
    std::thread other([&] { count(b); });
    count(a);
    other.join();
    for (Index c = 0; c < 500; ++c) {
        EXPECT_EQ(a[c].load(), 1) << c;
        EXPECT_EQ(b[c].load(), 1) << c;
    }
}

// A task goes to as many workers as it is offered to (here one that waits
// until all of them are in it), a worker back from it withdraws the offer to
// the others (its work is done), and a pool's end joins its workers (as the
// library's does when the library is unloaded).
TEST(WorkerPool, OffersATaskToTheWorkersAskedAndJoinsThemAtItsEnd)
{
    struct Count {
        std::atomic<unsigned> in{0};
        unsigned all = 0;
    };
    const auto meet = [](void* c) {
        Count& count = *static_cast<Count*>(c);
        ++count.in;
        while (count.in.load() < count.all)
            std::this_thread::yield();
    };
    {
        bloch::WorkerPool pool;
        for (unsigned helpers : {3u, 1u, 6u, 0u, 2u}) {
            Count count;
            count.all = helpers;
            {
                const bloch::WorkerPool::Call call(pool, helpers, {meet, &count});
                EXPECT_FALSE(call.busy());
                EXPECT_EQ(call.helpers(), helpers);
                while (count.in.load() < helpers)
                    std::this_thread::yield();
            }
            EXPECT_EQ(count.in.load(), helpers);
        }
        EXPECT_EQ(pool.workers(), 6u);

        // Six workers offered a task that is over at once: however many took
        // it before the first was back, the rest never do.
        Count once;
        {
            const bloch::WorkerPool::Call call(pool, 6, {meet, &once});
            while (once.in.load() == 0)
                std::this_thread::yield();
        }
        const unsigned took = once.in.load();
        {
            const bloch::WorkerPool::Call next(pool, 6, {[](void*) {}, nullptr});
        }
        EXPECT_GE(took, 1u);
        EXPECT_EQ(once.in.load(), took);

        const bloch::WorkerPool::Call outer(pool, 2, {meet, &once});
        const bloch::WorkerPool::Call inner(pool, 2, {meet, &once});
        EXPECT_TRUE(inner.busy());
        EXPECT_EQ(inner.helpers(), 0u);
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

TEST(ChunkRunner, ChunksFallOnLaneGroupBordersAndDoNotDependOnThreads)
{
    // Three lane blocks at once in every width: 24 = 3 x 8 = 6 x 4 = 12 x 2.
    const Index group = bloch::simd::kMaxLanes * bloch::simd::kBlocksAtOnce;
    struct Case {
        Index N, spins;
    };
    for (const Case c : {Case{0, 6144}, Case{1, 6144}, Case{1000, 192}, Case{5462, 24},
                         Case{100000, 24}, Case{10000000, 24}})
        EXPECT_EQ(bloch::spinsPerChunk(c.N), c.spins) << c.N;
    for (Index N = 1; N < 20000; N += 37) {
        const Index chunk = bloch::spinsPerChunk(N);
        EXPECT_EQ(chunk % group, 0u) << N;
        // At most a quarter of a million spin-steps, unless one group is more.
        EXPECT_TRUE(chunk * N <= (Index(1) << 18) || chunk == group) << N;
    }
    EXPECT_EQ(bloch::threadsFor(7, 3), 3u);
    EXPECT_EQ(bloch::threadsFor(7, 0), 1u);
    EXPECT_EQ(bloch::threadsFor(0, 100000), bloch::usableCores());
}

// The chunks of a run cover its spins once, in order, each a whole number of
// groups but the last, none below the least (nor below a 64th of the spins,
// up to four groups) but the last, none larger than the one before; equal
// where a 64th of the spins is no more than the least.
TEST(ChunkRunner, ChunkPlansCoverTheSpinsInWholeGroupsLargestFirst)
{
    const Index group = bloch::simd::kMaxLanes * bloch::simd::kBlocksAtOnce;
    struct Case {
        Index n, N, least, chunks;  // chunks: the count expected, 0 unchecked
    };
    const Case cases[] = {{0, 1000, 192, 0},       {1, 1000, 192, 1},
                          {1037, 1024, 192, 6},    {12288, 1024, 192, 64},
                          {5100, 21292, 24, 0},    {100000, 1000, 192, 0},
                          {3000000, 100, 2048, 0}, {10000, 10000000, 24, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " spins, " << c.N << " steps");
        const bloch::ChunkPlan plan(c.n, c.N, c.least);
        const Index least = (c.least + group - 1) / group * group;  // whole groups (2048: 2064)
        // Nor below a 64th of all spins, up to four groups.
        const Index floor = std::max(least, std::min(4 * group, c.n / 64 / group * group));
        if (c.chunks > 0) {
            EXPECT_EQ(plan.chunks(), c.chunks);
        }
        Index at = 0;
        for (Index k = 0; k < plan.chunks(); ++k) {
            EXPECT_EQ(plan.first(k), at);
            const Index size = plan.count(k);
            at += size;
            if (k + 1 == plan.chunks())
                break;
            EXPECT_EQ(size % group, 0u) << k;
            EXPECT_GE(size, floor) << k;
            // At most a 64th of the spins left, or the floor, or 2^24 spin-steps.
            EXPECT_LE(size, std::max(floor, (c.n - plan.first(k)) / 64 + group)) << k;
            EXPECT_TRUE(size <= floor || size * c.N <= (Index(1) << 24)) << k;
            if (k > 0)
                EXPECT_LE(size, plan.count(k - 1)) << k;
        }
        EXPECT_EQ(at, c.n);
        EXPECT_EQ(plan.chunks() == 0, c.n == 0);
    }
    // A 64th of the spins no more than the least: equal chunks.
    const bloch::ChunkPlan even(12288, 1024, 192);
    for (Index k = 0; k < even.chunks(); ++k)
        EXPECT_EQ(even.count(k), 192u);
}

// 'Threads', 0 takes the cores this process may run on, not the machine's:
// a thread narrowed to four cores (as taskset -c 0-3 narrows a process, and
// as the threads it starts inherit) counts four, and a run started there
// uses four threads.
TEST(ChunkRunner, ThreadsZeroCountsTheCoresOfTheAffinityMask)
{
#if defined(__linux__)
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    cpu_set_t four;
    CPU_ZERO(&four);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < 4; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &four);
            ++taken;
        }
    if (taken < 4)
        GTEST_SKIP() << "this process may run on fewer than four cores";
    EXPECT_EQ(bloch::usableCores(), static_cast<unsigned>(CPU_COUNT(&allowed)));
    unsigned cores = 0, threads = 0;
    std::set<std::thread::id> ran;
    std::thread narrowed([&] {
        if (sched_setaffinity(0, sizeof four, &four) != 0)
            return;
        cores = bloch::usableCores();
        threads = bloch::threadsFor(0, 1000);
        std::mutex m;
        bloch::runChunks(200, threads, [&](Index, bool) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard<std::mutex> lock(m);
            ran.insert(std::this_thread::get_id());
        });
    });
    narrowed.join();
    EXPECT_EQ(cores, 4u);
    EXPECT_EQ(threads, 4u);
    EXPECT_GE(ran.size(), 2u);
    EXPECT_LE(ran.size(), 4u);
#else
    GTEST_SKIP() << "the affinity mask is read on Linux";
#endif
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

using Ensemble = fixtures::RandomEnsemble;

Ensemble randomEnsemble(Index n)
{
    return fixtures::randomEnsemble(n, 7);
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

TEST(EnsembleRun, FinalMAndSignalAreTheSameToTheBitOnEveryThreadCount)
{
    const Index N = 1024;  // 192 spins a chunk
    std::vector<double> amp(N), phase(N), gx(N, 3.0), gy(N, -2.0), gz(N, 1.0);
    for (Index k = 0; k < N; ++k) {
        amp[k] = 200.0 * std::sin(0.003 * k);
        phase[k] = 0.001 * k;
    }
    const bloch::RfComponents rf = bloch::makeRfComponents(amp.data(), phase.data(), N);
    bloch::PulseSteps pulse{bloch::makeTimeGrid(2e-3, N), rf.rfx.data(), rf.rfy.data(),
                            gx.data(), gy.data(), gz.data()};
    ASSERT_EQ(bloch::spinsPerChunk(N), 192u);
    // Five full chunks and a partial one (an odd tree); and chunks of at
    // least one group, larger first (48 spins down to 24), some 90 of them.
    struct Case {
        Index n, least;
    };
    for (const Case c : {Case{1037, 0}, Case{3001, 24}}) {
        SCOPED_TRACE(::testing::Message() << c.n << " spins");
        const Index n = c.n;
        const Ensemble e = randomEnsemble(n);

        // The kernel alone, all spins in one run: every sum in spin order.
        Recorded direct{e.spins, {}};
        direct.signal = bloch::recordEnsemble(pulse, e.B1.data(), e.RS.data(), direct.spins);
        double total = 0.0;
        for (Index i = 0; i < n; ++i)
            total += std::hypot(e.spins.Mx[i], e.spins.My[i]) + std::hypot(e.spins.Mix[i], e.spins.Miy[i]);

        bloch::RunPlan once;
        once.chunkSpins = c.least;
        const Recorded plain = record(e, pulse, once);
        // A reordered sum of n terms, each at most the spin's |M| (RS up to 1.5):
        // n*eps*1.5*total is about 3.5e-13*total.
        for (Index k = 0; k < N; ++k) {
            ASSERT_NEAR(plain.signal.re[k], direct.signal.re[k], 1e-12 * total) << k;
            ASSERT_NEAR(plain.signal.im[k], direct.signal.im[k], 1e-12 * total) << k;
        }
        for (const auto& [threads, chunked] : {std::pair{1u, true}, {2u, false}, {3u, false},
                                               {7u, false}, {7u, true}, {40u, false}}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads" << (chunked ? ", chunked" : ""));
            bloch::RunPlan plan;
            plan.threads = threads;
            plan.chunked = chunked;
            plan.chunkSpins = c.least;
            const Recorded got = record(e, pulse, plan);
            lanes::expectSameMBits(got.spins, direct.spins);
            EXPECT_EQ(got.signal.re, plain.signal.re);
            EXPECT_EQ(got.signal.im, plain.signal.im);
        }
    }
}

// Workers never ask the host, but once the calling thread's check has said
// stop, theirs says so too: a chunk in progress on a worker ends at its next
// check instead of running to its end (a chunk of a long pulse can take a
// second).
TEST(EnsembleRun, AStopOnTheCallingThreadEndsTheWorkersChunksAtTheirNextCheck)
{
    const Index N = 10000000;  // 24 spins a chunk
    bloch::SpinArrays spins;
    spins.resize(24 * 40);
    std::atomic<int> pieces{0};
    const int piecesPerChunk = 1000;  // 1 ms each
    using Clock = std::chrono::steady_clock;
    Clock::time_point begin = Clock::now();
    const auto late = [](void* t) {
        return Clock::now() - *static_cast<Clock::time_point*>(t) > std::chrono::milliseconds(30);
    };
    bloch::RunPlan plan;
    plan.threads = 3;
    plan.hooks.stop = bloch::StopCheck(late, &begin);
    EXPECT_THROW(bloch::runEnsemble(plan, N, spins, {}, [&](const bloch::Chunk& c) {
                     for (int k = 0; k < piecesPerChunk; ++k) {
                         c.stop.stopIfAsked();
                         std::this_thread::sleep_for(std::chrono::milliseconds(1));
                         ++pieces;
                     }
                 }),
                 bloch::Interrupted);
    // Two workers running their chunks to the end would have done two
    // chunks' pieces at least.
    EXPECT_LT(pieces.load(), piecesPerChunk);
}

// n identical spins give n times one spin's signal; how far a sum strays
// from that measures its rounding. The pairwise sum of the chunks stays
// within what the chunks' own spin-order sums cost, and far below a sum of
// all spins in spin order, whose error grows with n.
TEST(EnsembleRun, SignalOfManyIdenticalSpinsStaysNearNTimesOneSpin)
{
    const Index N = 200;
    const Index n = 100000;
    std::mt19937 gen(22);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> amp(N), phase(N), gx(N), gy(N), gz(N);
    for (Index k = 0; k < N; ++k) {
        amp[k] = 500.0 * u(gen);
        phase[k] = 3.0 * u(gen);
        gx[k] = 100.0 * u(gen);
        gy[k] = 100.0 * u(gen);
        gz[k] = 100.0 * u(gen);
    }
    const bloch::RfComponents rf = bloch::makeRfComponents(amp.data(), phase.data(), N);
    bloch::PulseSteps pulse{bloch::makeTimeGrid(2e-3, N), rf.rfx.data(), rf.rfy.data(),
                            gx.data(), gy.data(), gz.data()};
    Ensemble e;
    e.spins.resize(n);
    for (Index i = 0; i < n; ++i) {
        e.spins.x[i] = 0.3;
        e.spins.y[i] = -0.2;
        e.spins.z[i] = 0.1;
        e.spins.cs[i] = 40.0;
        e.spins.T1[i] = 1.0;
        e.spins.T2[i] = 0.1;
        e.spins.M0[i] = 1.0;
        e.spins.Mx[i] = 0.6;
        e.spins.My[i] = 0.0;
        e.spins.Mz[i] = 0.8;
    }
    e.B1.assign(n, 1.0);
    e.RS.assign(n, 1.0);

    Ensemble one;
    one.spins = bloch::spinChunk(e.spins, 0, 1);
    one.B1 = {1.0};
    one.RS = {1.0};
    const bloch::SignalTrace s = bloch::recordEnsemble(pulse, one.B1.data(), one.RS.data(), one.spins);

    // The same terms summed in spin order, all at once and in chunks of
    // 1024 spins added one after the other.
    const auto drift = [&](const bloch::SignalTrace& got) {
        double most = 0.0;
        for (Index k = 0; k < N; ++k)
            most = std::max({most, std::abs(got.re[k] - double(n) * s.re[k]),
                             std::abs(got.im[k] - double(n) * s.im[k])});
        return most;
    };
    bloch::SignalTrace spinOrder = bloch::zeroTrace(N), chunkOrder = bloch::zeroTrace(N);
    for (Index k = 0; k < N; ++k) {
        spinOrder.re[k] = fixtures::chunkedSum(s.re[k], n, n);
        spinOrder.im[k] = fixtures::chunkedSum(s.im[k], n, n);
        chunkOrder.re[k] = fixtures::chunkedSum(s.re[k], n, 1024);
        chunkOrder.im[k] = fixtures::chunkedSum(s.im[k], n, 1024);
    }

    bloch::SignalTrace first;
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        bloch::RunPlan plan;
        plan.threads = threads;
        const Recorded got = record(e, pulse, plan);
        if (first.re.empty())
            first = got.signal;
        EXPECT_EQ(got.signal.re, first.re);
        EXPECT_EQ(got.signal.im, first.im);
    }
    EXPECT_LE(drift(first), drift(chunkOrder));
    EXPECT_LT(drift(first), 0.1 * drift(spinOrder));
    std::printf("drift from n x one spin: spin order %.3g, chunks of 1024 in order %.3g, "
                "pairwise chunks %.3g\n", drift(spinOrder), drift(chunkOrder), drift(first));
}

}  // namespace
