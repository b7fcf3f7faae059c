// Stopping long calls: the tiles that the kernel loops ask their stop check
// between, and every long-running gateway through the stand-in's interrupt
// flag, pending from the start or arriving in the middle of the call.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ensemble_loop.h"
#include "core/stop_check.h"
#include "counting_stop.h"
#include "fixtures.h"
#include "gateways.h"
#include "harness.h"
#include "lane_test_support.h"

namespace {

using bloch::Index;
using fixtures::CountingStop;

TEST(Tiles, CoverEverySpinStepOnceInOrderWithBoundedWorkPerCheck)
{
    struct Case {
        Index n, N;
    };
    // Includes no spins, no steps, one spin with very many steps, small problems, and sizes one
    // above a power of two (4097, 257), where a short remainder tile is easily lost.
    const Case cases[] = {{0, 10}, {10, 0}, {1, 3000000}, {8, 1}, {4096, 300},
                          {4097, 257}, {20000, 100}, {3, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE("n = " + std::to_string(c.n) + ", N = " + std::to_string(c.N));
        CountingStop stop;
        // For each spin, the step its next tile must start at.
        std::vector<Index> stepsDone(c.n, 0);
        long tiles = 0;
        bool ordered = true;
        bloch::forEachTile(c.n, c.N, stop.check(), [&](const bloch::Tile& t) {
            ++tiles;
            // A tile cannot be thinner than one step, so one with more spins than the budget may
            // exceed it, but only by being a single step deep. The product is taken in double so
            // that it cannot overflow an integer.
            EXPECT_LE(double(t.i1 - t.i0) * double(t.k1 - t.k0),
                      std::max(bloch::kWorkPerCheck, double(t.i1 - t.i0)));
            for (Index i = t.i0; i < t.i1; ++i) {
                // A skipped or repeated range shows up here: if a spin's last tile ended at step
                // 4, its next must have k0 = 4. Together with the final count of N below, this
                // proves that each step is covered exactly once.
                ordered = ordered && stepsDone[i] == t.k0;  // each spin's steps in order
                stepsDone[i] = t.k1;
            }
        });
        EXPECT_TRUE(ordered);
        for (Index i = 0; i < c.n; ++i)
            EXPECT_EQ(stepsDone[i], c.N) << "spin " << i;
        // One question per tile, so an empty problem asks nothing at all.
        EXPECT_EQ(stop.asked, tiles);
        if (c.n == 0 || c.N == 0) {
            EXPECT_EQ(tiles, 0);
        }
    }
}

TEST(Tiles, TheCheckIsAskedBeforeEveryTileAndStopsBetweenThem)
{
    CountingStop stop;
    // Three checks let the loop go on and the fourth stops it. As the question comes before the
    // work, four questions go with three finished tiles.
    stop.after = 3;
    long tiles = 0;
    EXPECT_THROW(bloch::forEachTile(4096, 1000, stop.check(), [&](const bloch::Tile&) { ++tiles; }),
                 bloch::Interrupted);
    EXPECT_EQ(tiles, 3);
    EXPECT_EQ(stop.asked, 4);
}

TEST(Tiles, TiledEnsembleLoopGivesTheUntiledResultToTheBit)
{
    // The loop asks between tiles of 512 spins by 2048 steps here; one spin
    // at a time through all its steps is the same arithmetic in the same order.
    std::mt19937_64 rng(5);
    // 2100 steps and, below, 1033 spins exceed the tile size both ways: the steps split as 2048 +
    // 52 and the spins as 512 + 512 + 9, so spins are resumed partway through the pulse and a
    // short last block is covered too.
    const lanes::Pulse p = lanes::randomPulse(2100, false, rng);
    const lanes::Ensemble e = lanes::randomEnsemble(1024 + 9, lanes::Gains::Real, true, rng);
    // Both runs work in place, so each needs its own copy of the same starting spins.
    bloch::SpinArrays tiled = e.spins;
    bloch::SpinArrays whole = e.spins;
    const bloch::RealScaleTransmit tx{p.steps, e.a.data()};
    CountingStop never;
    bloch::simulateEnsemble(p.steps, tx, tiled, bloch::NoRecording{}, never.check());
    std::vector<bloch::RelaxFactors> E;
    for (Index i = 0; i < whole.n; ++i) {
        // Refilled for the single spin i, which is why E.data() can be passed below without an
        // offset.
        bloch::relaxTable(p.steps.grid, whole, i, i + 1, E);
        // Turns a run-time property of the spin into the template argument, so each spin takes the
        // path that fits its own data.
        if (whole.carriesImaginary(i))
            bloch::stepSpin<true>(p.steps, tx.forSpin(i), whole, i, E.data(),
                                  bloch::NoRecording::Seen{}, 0, p.steps.grid.N);
        else
            bloch::stepSpin<false>(p.steps, tx.forSpin(i), whole, i, E.data(),
                                   bloch::NoRecording::Seen{}, 0, p.steps.grid.N);
    }
    lanes::expectSameMBits(tiled, whole);
}

// ---------------------------------------------------------------------------
// Through the gateways.

using Args = std::vector<standin::Array>;

struct LongCall {
    const char* name;
    standin::Gateway gateway;
    int nlhs;
    // A builder rather than ready arrays, so inputs exist only while their case runs; the three
    // field rows of TraceSpinField alone take 3 x 2500000 x 8 bytes = 60 MB.
    std::function<Args()> args;
};

// The pointers are borrowed: a must outlive the call they are passed to.
std::vector<const mxArray*> raw(const Args& a)
{
    std::vector<const mxArray*> out;
    for (const standin::Array& x : a)
        out.push_back(x.get());
    return out;
}

// Enough work for two checks or more: 4100 spins x 600 steps on the ensemble
// paths, 2.5e6 steps on the tracers, 64 iterations of a 20000-sample design,
// the cost and gradient of a 20000-sample waveform for 40 offsets.
std::vector<LongCall> longCalls()
{
    const auto spins = [] {
        std::vector<fixtures::Spin> s(4100);
        for (std::size_t i = 0; i < s.size(); ++i) {
            s[i].cs = double(i % 37);
            s[i].T1 = 1.0;
            s[i].T2 = 0.1;
        }
        return fixtures::spinArray(s);
    };
    const auto pulse = [] { return fixtures::pulseStruct(fixtures::shapedPulse(600)); };
    const auto ensemble = [=] {
        Args a;
        a.push_back(spins());
        a.push_back(pulse());
        return a;
    };
    const auto uniform = [=] {
        Args a = ensemble();
        for (double v : {1.0, 0.1, 1.0})
            a.push_back(standin::scalar(v));
        return a;
    };
    // The same on three threads: the calling thread asks between its chunks
    // and inside its own, the workers never.
    const auto threaded = [](std::function<Args()> base) {
        // base is copied into the closure, because the parameter is gone once threaded returns.
        return [base] {
            Args a = base();
            // The name and value pair goes after the positional arguments, so the same wrapper
            // fits each builder it is given.
            a.push_back(standin::text("Threads"));
            a.push_back(standin::scalar(3.0));
            return a;
        };
    };
    // A tracer follows a single spin, so its work can grow only through the number of steps.
    const int N = 2500000;
    const auto trace = [=] {
        Args a;
        a.push_back(standin::scalar(10.0));
        a.push_back(standin::row({0, 0, 0}));
        a.push_back(standin::row({0, 0, 1}));
        a.push_back(fixtures::pulseStruct(fixtures::constantPulse(1.0, N, 1.0)));
        return a;
    };
    const auto traceDecay = [=] {
        Args a = trace();
        for (double v : {1.0, 0.1, 1.0})
            a.push_back(standin::scalar(v));
        return a;
    };
    const auto traceField = [=] {
        Args a;
        // One constant value for each field row, Bx, By and Bz in that order.
        for (double b : {1.0, 0.0, 2.0})
            a.push_back(standin::row(std::vector<double>(N, b)));
        a.push_back(standin::row({0, 0, 1}));
        a.push_back(standin::scalar(1.0));
        return a;
    };
    const auto design = [] {
        Args a;
        a.push_back(standin::row(std::vector<double>(20000, 1.0)));
        a.push_back(standin::scalar(1e-3));
        a.push_back(standin::row({0.0, 10.0}));
        a.push_back(standin::row({1.0}));
        // One cell for each of the two offsets in the row above.
        standin::Array targets = standin::cellMatrix(1, 2);
        for (mwIndex k = 0; k < 2; ++k)
            standin::setCell(targets.get(), k, standin::row({0.0, 1.0}));
        a.push_back(std::move(targets));
        // The leading 64.0 is the iteration count, which makes this call long.
        for (double v : {64.0, 1e-3, 0.0, 1e3, 0.0})
            a.push_back(standin::scalar(v));
        return a;
    };
    const auto costGradient = [] {
        Args a;
        a.push_back(standin::row(std::vector<double>(20000, 1.0)));
        a.push_back(standin::scalar(1e-3));
        // Offsets 0, 10, ..., 390; the target cells below are sized from f, so the two counts stay
        // equal. With 20000 samples this makes 800000 sample and offset pairs.
        std::vector<double> f(40);
        for (std::size_t o = 0; o < f.size(); ++o)
            f[o] = 10.0 * double(o);
        a.push_back(standin::row(f));
        a.push_back(standin::row({1.0}));
        standin::Array targets = standin::cellMatrix(1, f.size());
        for (mwIndex k = 0; k < f.size(); ++k)
            standin::setCell(targets.get(), k, standin::row({0.0, 1.0}));
        a.push_back(std::move(targets));
        a.push_back(standin::scalar(0.0));
        return a;
    };
    return {
        {"SimEnsemble", mexFunction_SimEnsemble, 1, ensemble},
        {"SimEnsembleComplex", mexFunction_SimEnsembleComplex, 1, ensemble},
        {"SimEnsembleMultiTx", mexFunction_SimEnsembleMultiTx, 1, ensemble},
        {"SimEnsembleIdeal", mexFunction_SimEnsembleIdeal, 1, ensemble},
        {"RecordEnsemble", mexFunction_RecordEnsemble, 2, ensemble},
        {"RecordEnsembleUniform", mexFunction_RecordEnsembleUniform, 2, uniform},
        {"RecordPrecession", mexFunction_RecordPrecession, 3, ensemble},
        {"TraceSpin", mexFunction_TraceSpin, 3, trace},
        {"TraceSpinReverse", mexFunction_TraceSpinReverse, 3, trace},
        {"TraceSpinDecay", mexFunction_TraceSpinDecay, 3, traceDecay},
        {"TraceSpinField", mexFunction_TraceSpinField, 3, traceField},
        {"OptimizeRf", mexFunction_OptimizeRf, 1, design},
        {"SimEnsemble on 3 threads", mexFunction_SimEnsemble, 1, threaded(ensemble)},
        {"SimEnsembleMultiTx on 3 threads", mexFunction_SimEnsembleMultiTx, 1, threaded(ensemble)},
        {"RecordEnsemble on 3 threads", mexFunction_RecordEnsemble, 2, threaded(ensemble)},
        {"RecordEnsembleUniform on 3 threads", mexFunction_RecordEnsembleUniform, 2,
         threaded(uniform)},
        {"RecordPrecession on 3 threads", mexFunction_RecordPrecession, 3, threaded(ensemble)},
        {"RfCostGradient", mexFunction_RfCostGradient, 2, costGradient},
        {"RfCostGradient on 3 threads", mexFunction_RfCostGradient, 2, threaded(costGradient)},
    };
}

class Interrupt : public testing::Test {
protected:
    // The flag outlives a test, so it is cleared even after a failure; otherwise the next gateway
    // call in this process could be interrupted.
    void TearDown() override { standin::setInterruptPending(false); }
};

TEST_F(Interrupt, EveryLongCallStopsReleasesAllAndTheNextCallWorks)
{
    for (const LongCall& c : longCalls()) {
        SCOPED_TRACE(c.name);
        // Built once and shared by the three calls, so the last one also shows that the
        // interrupted ones left their inputs usable.
        const Args args = c.args();
        // Pending from the start: the first check stops the call.
        standin::setInterruptPending(true);
        fixtures::expectRejected(standin::call(c.gateway, c.nlhs, raw(args)), "standin:interrupted");
        // Arriving in the middle: some checks have said "go on" first.
        standin::interruptAfterPolls(1);
        fixtures::expectRejected(standin::call(c.gateway, c.nlhs, raw(args)), "standin:interrupted");
        EXPECT_EQ(standin::interruptPolls(), 0);  // the host's handling cleared it
        // Uninterrupted, the same call asks several times and gives its results.
        const standin::CallResult out = standin::call(c.gateway, c.nlhs, raw(args));
        EXPECT_TRUE(out.ok()) << out.message;
        // Guards the middle case above: a call that polled only once would finish before an
        // interrupt arriving after the first poll could be seen. The count started from the zero
        // checked before this call.
        EXPECT_GE(standin::interruptPolls(), 2);
    }
}

}  // namespace
