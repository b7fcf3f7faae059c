// Runs over a spin source that loads and stores chunk by chunk, as a spin
// table does: the same final M and signals as the run over whole arrays, the
// gains handed to each chunk its own, and the failure of the lowest chunk
// reported whichever chunk fails first.

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lane_test_support.h"
#include "random_ensemble.h"

#include "core/ensemble_run.h"
#include "core/recording/record_ensemble.h"

namespace {

using bloch::Index;

// A pulse of N steps that turns and dephases every spin differently.
struct Pulse {
    std::vector<double> amp, phase, gx, gy, gz;
    bloch::RfComponents rf;
    bloch::PulseSteps steps;

    explicit Pulse(Index N) : amp(N), phase(N), gx(N, 3.0), gy(N, -2.0), gz(N, 1.0)
    {
        for (Index k = 0; k < N; ++k) {
            amp[k] = 200.0 * std::sin(0.003 * k);
            phase[k] = 0.001 * k;
        }
        rf = bloch::makeRfComponents(amp.data(), phase.data(), N);
        steps = {bloch::makeTimeGrid(2e-3, N), rf.rfx.data(), rf.rfy.data(), gx.data(),
                 gy.data(), gz.data()};
    }
};

struct Ensemble {
    bloch::SpinArrays spins;
    bloch::SpinGains gains;  // B1 as a, and RS
};

Ensemble randomEnsemble(Index n)
{
    fixtures::RandomEnsemble r = fixtures::randomEnsemble(n, 11);
    Ensemble e;
    e.spins = std::move(r.spins);
    e.gains.a = std::move(r.B1);
    e.gains.RS = std::move(r.RS);
    return e;
}

// A source over `from` that, like a table, has no whole arrays: each chunk
// copies its own spins and gains out and its final M into `to`.
bloch::SpinSource chunkedSource(const Ensemble& from, bloch::SpinArrays& to)
{
    bloch::SpinSource s;
    s.n = from.spins.n;
    s.load = [&from](Index first, Index count, bloch::SpinArrays& part, bloch::SpinGains& gains) {
        part = bloch::spinChunk(from.spins, first, count);
        gains.a.assign(from.gains.a.begin() + first, from.gains.a.begin() + first + count);
        gains.RS.assign(from.gains.RS.begin() + first, from.gains.RS.begin() + first + count);
    };
    s.store = [&to](Index first, const bloch::SpinArrays& part) {
        bloch::storeChunk(to, part, first);
    };
    return s;
}

struct Recorded {
    bloch::SpinArrays spins;
    bloch::SignalTrace signal;
};

// RecordEnsemble's kernel, reading B1 and RS from the chunk's gains only.
Recorded record(const bloch::SpinSource& source, bloch::SpinArrays spins,
                const bloch::PulseSteps& pulse, const bloch::RunPlan& plan)
{
    Recorded out{std::move(spins), bloch::zeroTrace(pulse.grid.N)};
    bloch::runEnsemble(plan, pulse.grid.N, source,
                       {out.signal.re.data(), out.signal.im.data(), pulse.grid.N},
                       [&](const bloch::Chunk& c) {
                           bloch::recordEnsembleInto(c.re, c.im, pulse, c.gains.a.data(),
                                                     c.gains.RS.data(), c.spins);
                       });
    return out;
}

TEST(SpinSource, ChunkByChunkGivesTheWholeRunsMAndSignalsToTheBit)
{
    const Pulse p(1024);  // 192 spins a chunk
    const Index n = 1037;  // five full chunks and a part
    Ensemble e = randomEnsemble(n);

    Ensemble whole = e;
    const Recorded plain = record(bloch::wholeSource(whole.spins, whole.gains), {}, p.steps, {});
    for (unsigned threads : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(threads);
        bloch::SpinArrays to = e.spins;
        bloch::RunPlan plan;
        plan.threads = threads;
        const Recorded got = record(chunkedSource(e, to), {}, p.steps, plan);
        lanes::expectSameMBits(to, whole.spins);
        EXPECT_EQ(got.signal.re, plain.signal.re);
        EXPECT_EQ(got.signal.im, plain.signal.im);
    }
}

TEST(SpinSource, TheLowestFailingChunkIsReportedNotTheFirstToFail)
{
    const Index N = 1024;
    const Index chunk = bloch::spinsPerChunk(N);
    // The failing chunks, and the one whose failure is reported: it fails
    // 40 ms late, the others at once, so that on several threads a higher
    // chunk fails first.
    struct Case {
        std::vector<Index> failing;
        Index reported;
    };
    const Case cases[] = {{{6}, 6}, {{1, 6}, 1}, {{0, 7}, 0}, {{3, 4, 5}, 3}};
    for (const Case& c : cases) {
        for (unsigned threads : {1u, 2u, 4u, 8u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, reported " +
                         std::to_string(c.reported));
            std::vector<int> stored(8, 0);
            bloch::SpinSource s;
            s.n = 8 * chunk;
            s.load = [&](Index first, Index count, bloch::SpinArrays& part, bloch::SpinGains&) {
                const Index k = first / chunk;
                for (Index f : c.failing)
                    if (f == k) {
                        if (k == c.reported)  // the lowest fails last in time
                            std::this_thread::sleep_for(std::chrono::milliseconds(40));
                        throw std::runtime_error("chunk " + std::to_string(k));
                    }
                part.resize(count);
            };
            s.store = [&](Index first, const bloch::SpinArrays&) { stored[first / chunk] = 1; };
            bloch::RunPlan plan;
            plan.threads = threads;
            try {
                bloch::runEnsemble(plan, N, s, {}, [](const bloch::Chunk&) {});
                ADD_FAILURE() << "no failure";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "chunk " + std::to_string(c.reported));
            }
            // Every chunk below the reported one has gone through.
            for (Index k = 0; k < c.reported; ++k)
                EXPECT_EQ(stored[k], 1) << "chunk " << k;
        }
    }
}

}  // namespace

namespace {

// A chunk of spins carries the velocity and diffusion of its own spins where
// the ensemble has them, and none where it has not (all spins still).
TEST(SpinChunk, CarriesMotionWhereTheEnsembleHasIt)
{
    bloch::SpinArrays all;
    all.resize(5);
    const bloch::SpinArrays still = bloch::spinChunk(all, 1, 3);
    EXPECT_FALSE(still.moves());
    EXPECT_FALSE(still.diffuses());
    all.vx = {1, 2, 3, 4, 5};
    all.vy = {-1, -2, -3, -4, -5};
    all.vz = {0.5, 0, 0, 0, 0};
    all.D = {0, 1e-9, 2e-9, 0, 3e-9};
    bloch::SpinArrays part = bloch::spinChunk(all, 1, 3);
    ASSERT_TRUE(part.moves() && part.diffuses());
    EXPECT_EQ(part.vx, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(part.vy, (std::vector<double>{-2, -3, -4}));
    EXPECT_EQ(part.vz, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(part.D, (std::vector<double>{1e-9, 2e-9, 0}));
    // Its storage reused for spins that neither move nor diffuse.
    bloch::spinChunkInto(still, 0, 2, part);
    EXPECT_FALSE(part.moves() || part.diffuses());
}

}  // namespace
