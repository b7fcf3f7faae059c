// Steps of several lengths through every kernel that takes a pulse, on the
// scalar loop and on the lanes of every instruction set this machine runs:
// a grid of one length written out step by step runs as the equal grid does,
// to the bit; a grid of mixed lengths runs as the same pulse cut into equal
// sub-steps, to rounding.

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ensemble_loop.h"
#include "core/simd/fast_ensemble.h"
#include "core/transmit_paths.h"
#include "lane_test_support.h"
#include "core/recording/record_ensemble.h"
#include "core/recording/record_precession.h"
#include "core/recording/record_uniform.h"
#include "tracing/pulse_field.h"
#include "tracing/trajectory.h"

namespace {

using bloch::Index;
using bloch::simd::Isa;
using namespace lanes;

// What a kernel gives: the spins' final M and its per-step rows (a signal,
// or a trajectory's three rows), each row in step order.
struct Outcome {
    bloch::SpinArrays spins;
    std::vector<std::vector<double>> rows;
};

// Which point in time element k of a kernel's rows stands for: the start of
// step k (a signal taken before the step), its end (after the step), or the
// time after k steps (a trajectory, N + 1 columns).
enum class RowTime { StepStart, StepEnd, AfterSteps };

// A pulse-taking kernel: `run` on the steps of `pulse` with spins `e`.
struct Kernel {
    const char* name;
    RowTime rows;
    std::function<Outcome(const bloch::PulseSteps& pulse, const Pulse& waveforms,
                          const Ensemble& e, Isa isa)>
        run;
};

Outcome withSignal(bloch::SpinArrays spins, const bloch::SignalTrace& s)
{
    return {std::move(spins), {s.re, s.im}};
}

// The spins as the recorders that read real M alone are given them.
bloch::SpinArrays realOnly(bloch::SpinArrays s)
{
    s.complexM.clear();
    s.Mix.clear();
    s.Miy.clear();
    s.Miz.clear();
    return s;
}

// A spin traced alone, off centre and off resonance.
Outcome traced(const bloch::PulseSteps& pulse, const bloch::TraceStep& step)
{
    const Index N = pulse.grid.N;
    Outcome out{{}, {std::vector<double>(N + 1), std::vector<double>(N + 1),
                     std::vector<double>(N + 1)}};
    const bloch::PulseField B(pulse, 40.0, {0.3, -0.2, 0.5});
    bloch::trace(B.rows(), pulse.grid, {0.6, 0.0, 0.8}, step,
                 {out.rows[0].data(), out.rows[1].data(), out.rows[2].data()});
    return out;
}

const Kernel kKernels[] = {
    {"SimEnsemble", RowTime::StepStart,
     [](const bloch::PulseSteps& p, const Pulse&, const Ensemble& e, Isa isa) {
         bloch::SpinArrays s = e.spins;
         bloch::simd::simulateEnsembleFast(p, {e.a.data()}, s, isa);
         return Outcome{s, {}};
     }},
    {"SimEnsembleComplex", RowTime::StepStart,
     [](const bloch::PulseSteps& p, const Pulse&, const Ensemble& e, Isa isa) {
         bloch::SpinArrays s = e.spins;
         std::vector<double> phi;
         for (Index i = 0; i < s.n; ++i)
             phi.push_back(std::atan2(e.s[i], e.c[i]));
         bloch::simulateComplexGain(p, e.a.data(), phi.data(), s, isa);
         return Outcome{s, {}};
     }},
    {"SimEnsembleIdeal", RowTime::StepStart,
     [](const bloch::PulseSteps& p, const Pulse&, const Ensemble& e, Isa isa) {
         bloch::SpinArrays s = e.spins;
         bloch::simulateIdeal(p, s, isa);
         return Outcome{s, {}};
     }},
    {"SimEnsembleMultiTx (2 channels)", RowTime::StepStart,
     [](const bloch::PulseSteps& p, const Pulse& w, const Ensemble& e, Isa isa) {
         bloch::SpinArrays s = e.spins;
         // The pulse's RF on channel 0, the same turned by 0.7 rad on channel 1.
         std::vector<double> turned;
         for (const double phase : w.RFphase)
             turned.push_back(phase + 0.7);
         const double* amp[] = {w.RFamp.data(), w.RFamp.data()};
         const double* phase[] = {w.RFphase.data(), turned.data()};
         std::vector<double> a, phi;
         for (Index i = 0; i < s.n; ++i) {
             a.insert(a.end(), {0.6 * e.a[i], 0.5});
             phi.insert(phi.end(), {0.0, 0.2 * static_cast<double>(i % 3)});
         }
         bloch::simulateChannelSum(p, amp, phase, 2, a.data(), phi.data(), s, isa);
         return Outcome{s, {}};
     }},
    {"RecordEnsemble", RowTime::StepStart,
     [](const bloch::PulseSteps& p, const Pulse&, const Ensemble& e, Isa isa) {
         bloch::SpinArrays s = e.spins;
         std::vector<double> RS;
         for (Index i = 0; i < s.n; ++i)
             RS.push_back(0.25 * static_cast<double>(i % 5) - 0.4);
         const bloch::SignalTrace t = bloch::recordEnsemble(p, e.a.data(), RS.data(), s, isa);
         return withSignal(s, t);
     }},
    {"RecordEnsembleUniform", RowTime::StepEnd,
     [](const bloch::PulseSteps& p, const Pulse&, const Ensemble& e, Isa isa) {
         bloch::SpinArrays s = realOnly(e.spins);
         // Relaxing only where the cross-check's spins relax (see below).
         const double T1 = std::isinf(e.spins.T1[0]) ? kInf : 0.8;
         const double T2 = std::isinf(e.spins.T1[0]) ? kInf : 0.004;
         const bloch::SignalTrace t = bloch::recordEnsembleUniform(p, {T1, T2, 0.7}, s, isa);
         return withSignal(s, t);
     }},
    {"RecordPrecession", RowTime::StepStart,
     [](const bloch::PulseSteps& p, const Pulse&, const Ensemble& e, Isa isa) {
         bloch::SpinArrays s = realOnly(e.spins);
         const bloch::SignalTrace t = bloch::recordPrecession(p, s, isa);
         return withSignal(s, t);
     }},
    {"TraceSpin", RowTime::AfterSteps,
     [](const bloch::PulseSteps& p, const Pulse&, const Ensemble&, Isa) {
         return traced(p, bloch::rotateOnly());
     }},
    {"TraceSpinReverse", RowTime::AfterSteps,
     [](const bloch::PulseSteps& p, const Pulse&, const Ensemble&, Isa) {
         return traced(p, bloch::rotateOnlyReverse());
     }},
    {"TraceSpinDecay", RowTime::AfterSteps,
     [](const bloch::PulseSteps& p, const Pulse&, const Ensemble& e, Isa) {
         const bool relaxing = !std::isinf(e.spins.T1[0]);
         return traced(p, bloch::rotateAndRelax(relaxing ? 0.3 : kInf,
                                                   relaxing ? 0.02 : kInf, 1.0));
     }},
};

// The sets to run: the scalar loop and each set of lanes this machine has.
std::vector<Isa> runnableIsas()
{
    std::vector<Isa> sets;
    for (const Isa isa : bloch::simd::kAllIsas)
        if (bloch::simd::isaSupported(isa))
            sets.push_back(isa);
    return sets;
}

std::string label(const Kernel& k, Isa isa)
{
    return std::string(k.name) + " on " + bloch::simd::isaName(isa);
}

void expectSameBits(const Outcome& got, const Outcome& want)
{
    lanes::expectSameMBits(got.spins, want.spins);
    EXPECT_EQ(got.rows, want.rows);
}

TEST(StepLengths, DistinctLengthsInTheOrderOfTheirFirstStep)
{
    const double d[] = {2e-6, 1e-6, 2e-6, 0.0, 1e-6, 3e-6};
    const bloch::StepLengths s = bloch::distinctLengths(d, 6);
    EXPECT_EQ(s.lengths, (std::vector<double>{2e-6, 1e-6, 0.0, 3e-6}));
    EXPECT_EQ(s.lengthOf, (std::vector<std::uint32_t>{0, 1, 0, 2, 1, 3}));
    const bloch::TimeGrid g = bloch::gridOf(s);
    EXPECT_FALSE(g.equalSteps());
    EXPECT_TRUE(std::isnan(g.dt));
    for (Index k = 0; k < 6; ++k)
        EXPECT_EQ(g.stepLength(k), d[k]) << "step " << k;
}

TEST(StepLengths, EqualDurationsAreTheEqualGridOfThatLength)
{
    // tp/N as the row's value: the grid of the scalar tp, the same double dt.
    const double tp = 1e-3;
    const Index N = 7;
    const std::vector<double> row(N, tp / static_cast<double>(N));
    bloch::StepLengths store;
    const bloch::TimeGrid g = bloch::makeTimeGrid(row.data(), N, store);
    const bloch::TimeGrid scalar = bloch::makeTimeGrid(tp, N);
    EXPECT_TRUE(g.equalSteps());
    EXPECT_EQ(g.N, scalar.N);
    EXPECT_EQ(g.dt, scalar.dt);
    EXPECT_TRUE(store.lengths.empty());
    // One step: its duration is the whole.
    const double one = 4e-4;
    EXPECT_EQ(bloch::makeTimeGrid(&one, 1, store).dt, bloch::makeTimeGrid(one, 1).dt);
}

// A pulse and spins that reach the lanes' corners (lane_test_support.h),
// several tiles of spins and steps included.
struct Job {
    Index n, N;
    bool complexM;
    Turns turns;
};

const Job kJobs[] = {
    {37, 4096, true, Turns::Small},
    {9, 1000, false, Turns::NearQuarter},
    {27, 4096, true, Turns::LargeAndSmall},
    {1024 + 21, 2100, true, Turns::Small},  // tiles of 512 spins by 2048 steps
    {5, 0, true, Turns::Small},
};

TEST(StepLengths, OneLengthStepByStepIsTheEqualGridToTheBit)
{
    // The kernels' path for steps of several lengths, given one length: the
    // same operations on the same numbers as the equal grid's path.
    std::mt19937_64 rng(21);
    for (const Job& j : kJobs) {
        const Pulse p = testPulse(j.N, false, j.turns, rng);
        const Ensemble e = randomEnsemble(j.n, Gains::Real, j.complexM, rng);
        const std::vector<double> each(j.N, p.steps.grid.dt);
        const bloch::StepLengths lengths = bloch::distinctLengths(each.data(), j.N);
        bloch::PulseSteps stepwise = p.steps;
        stepwise.grid = bloch::gridOf(lengths);
        for (const Kernel& k : kKernels)
            for (const Isa isa : runnableIsas()) {
                SCOPED_TRACE(label(k, isa) + ", " + std::to_string(j.n) + " spins x " +
                             std::to_string(j.N) + " steps");
                expectSameBits(k.run(stepwise, p, e, isa), k.run(p.steps, p, e, isa));
            }
    }
}

// A pulse of mixed step lengths, each a whole number of sub-steps of dt
// (`parts`, 0 for a step of no length), and the same pulse cut into those
// sub-steps, each repeating its step's samples.
struct CutPulse {
    Pulse mixed, cut;
    std::vector<double> durations;
    bloch::StepLengths lengths;
    std::vector<Index> before;  // sub-steps before step k, k = 0 .. N
};

CutPulse cutPulse(const Pulse& p, const std::vector<int>& parts, double dt)
{
    CutPulse c;
    c.mixed = p;
    const Index N = p.RFamp.size();
    c.before.push_back(0);
    for (Index k = 0; k < N; ++k) {
        const int m = parts[k % parts.size()];
        c.durations.push_back(m * dt);
        for (int s = 0; s < m; ++s) {
            c.cut.RFamp.push_back(p.RFamp[k]);
            c.cut.RFphase.push_back(p.RFphase[k]);
            c.cut.Gx.push_back(p.Gx[k]);
            c.cut.Gy.push_back(p.Gy[k]);
            c.cut.Gz.push_back(p.Gz[k]);
        }
        c.before.push_back(c.before.back() + m);
    }
    c.cut.finish(dt);
    c.lengths = bloch::distinctLengths(c.durations.data(), N);
    c.mixed.steps.grid = bloch::gridOf(c.lengths);
    return c;
}

// Element k of the mixed pulse's row against its twin in the cut pulse's.
Index twin(const CutPulse& c, RowTime t, Index k)
{
    switch (t) {
    case RowTime::StepStart: return c.before[k];
    case RowTime::StepEnd: return c.before[k + 1] - 1;
    case RowTime::AfterSteps: break;
    }
    return c.before[k];
}

TEST(StepLengths, MixedLengthsAreTheirEqualSubStepsToRounding)
{
    // A step of m*dt turns once where its m sub-steps turn m times about the
    // same field, and decays by exp(-m*dt/T) where they decay by exp(-dt/T)
    // m times: equal in exact arithmetic where rotation and decay commute,
    // i.e. with no relaxation at all, or with the RF off (a turn about z).
    // Each side rounds a few ulp per step; over these few thousand steps the
    // differences stay near 1e-14 on a magnetisation of order 1 (signals:
    // relative to the ensemble's total |M|), within the bound below. Steps of
    // no length stand between others (a zero-length step does nothing, but
    // its row element is taken, so it must have a twin).
    constexpr double kTol = 1e-12;
    const double dt = 1e-5;
    const std::vector<int> parts = {1, 3, 0, 2, 1, 5};
    struct Case {
        const char* name;
        bool relaxing;  // RF off on every step longer than dt
        Job job;
    };
    const Case cases[] = {
        {"RF in every step, no relaxation", false, {29, 1500, true, Turns::Small}},
        {"large and small turns, no relaxation", false, {13, 1200, false, Turns::LargeAndSmall}},
        {"RF off in the long steps, relaxing", true, {37, 1500, true, Turns::Small}},
        {"tiles of spins and steps, relaxing", true, {600, 2100, false, Turns::Small}},
    };
    std::mt19937_64 rng(22);
    for (const Case& c : cases) {
        Pulse p = testPulse(c.job.N, false, c.job.turns, rng);
        for (Index k = 0; k < c.job.N && c.relaxing; ++k)
            if (parts[k % parts.size()] > 1)
                p.RFamp[k] = 0.0;
        p.finish(dt);
        const CutPulse cut = cutPulse(p, parts, dt);
        Ensemble e = randomEnsemble(c.job.n, Gains::Real, c.job.complexM, rng);
        if (!c.relaxing) {
            e.spins.T1.assign(c.job.n, kInf);
            e.spins.T2.assign(c.job.n, kInf);
        }
        for (const Kernel& k : kKernels) {
            // Each set against the scalar loop on the cut pulse: the lanes'
            // promise and the cross-check at once.
            const Outcome want = k.run(cut.cut.steps, cut.cut, e, Isa::Scalar);
            const double total = totalM(e.spins) + 1.0;
            for (const Isa isa : runnableIsas()) {
                SCOPED_TRACE(label(k, isa) + ", " + c.name);
                const Outcome got = k.run(cut.mixed.steps, cut.mixed, e, isa);
                expectSameM(got.spins, want.spins, kTol);
                ASSERT_EQ(got.rows.size(), want.rows.size());
                for (std::size_t r = 0; r < got.rows.size(); ++r)
                    for (Index s = 0; s < got.rows[r].size(); ++s)
                        ASSERT_NEAR(got.rows[r][s], want.rows[r][twin(cut, k.rows, s)],
                                    kTol * total)
                            << "row " << r << ", element " << s;
            }
        }
    }
}

}  // namespace

namespace {

TEST(StepLengths, EveryStepOfItsOwnLengthFormsItsFactorsAsItIsTaken)
{
    // 3000 lengths (steps of no length among them, every 97th): the lanes
    // keep no table and form each step's factors by their own exp, within
    // 1 ulp of libm's; T = 0 and T = Inf among the spins (full decay, none
    // at all), and T = 0 in steps of no length (no decay). Every set
    // against the scalar loop (which, with no length repeating, forms each
    // step's factors as it takes it), within the fast path's bound.
    std::mt19937_64 rng(23);
    const Index N = 3000, n = 250;
    Pulse p = randomPulse(N, false, rng);
    std::vector<double> durations;
    for (Index k = 0; k < N; ++k)
        durations.push_back(k % 97 == 5 ? 0.0
                                        : 1e-5 * (0.5 + static_cast<double>(k) / static_cast<double>(N)));
    const bloch::StepLengths lengths = bloch::distinctLengths(durations.data(), N);
    ASSERT_GE(lengths.lengths.size(), N - N / 97);
    p.steps.grid = bloch::gridOf(lengths);
    const Ensemble e = randomEnsemble(n, Gains::Real, true, rng);
    for (const Kernel& k : kKernels) {
        const Outcome want = k.run(p.steps, p, e, Isa::Scalar);
        for (const Isa isa : runnableIsas()) {
            SCOPED_TRACE(label(k, isa));
            const Outcome got = k.run(p.steps, p, e, isa);
            expectSameM(got.spins, want.spins, kTolM);
            ASSERT_EQ(got.rows.size(), want.rows.size());
            for (std::size_t r = 0; r < got.rows.size(); ++r)
                for (Index s = 0; s < got.rows[r].size(); ++s)
                    ASSERT_NEAR(got.rows[r][s], want.rows[r][s], 1e-12 * totalM(e.spins))
                        << "row " << r << ", element " << s;
        }
    }
}

// The first `count` steps of p from step `first` on, as a pulse of their own
// of equal steps dt (the grid is set by the caller where the lengths differ).
Pulse stepsOf(const Pulse& p, Index first, Index count, double dt)
{
    Pulse part;
    for (const auto& [to, from] : {std::pair{&part.RFamp, &p.RFamp}, {&part.RFphase, &p.RFphase},
                                   {&part.Gx, &p.Gx}, {&part.Gy, &p.Gy}, {&part.Gz, &p.Gz}})
        to->assign(from->begin() + first, from->begin() + first + count);
    part.finish(dt);
    return part;
}

TEST(StepLengths, WhereNoLengthRepeatsEachStepsFactorsAreThoseOfATableToTheBit)
{
    // Every step of its own length but the last, which repeats the first: the
    // loops that keep a table per length (the scalar ensemble loop, in groups
    // of 80 spins at 2999 lengths, and the decaying tracer) keep one. Its
    // first N - 1 steps alone, on which no length repeats, form each step's
    // factors as they take it; those steps and then the last as a pulse of
    // its own give, to the bit, what the whole pulse gives.
    std::mt19937_64 rng(29);
    const Index N = 3000, n = 250;
    const Pulse p = randomPulse(N, false, rng);
    std::vector<double> durations;
    for (Index k = 0; k + 1 < N; ++k)
        durations.push_back(1e-5 * (0.5 + static_cast<double>(k) / static_cast<double>(N)));
    durations.push_back(durations[0]);
    Pulse whole = p, head = stepsOf(p, 0, N - 1, durations[0]);
    const Pulse tail = stepsOf(p, N - 1, 1, durations[0]);
    bloch::StepLengths wholeLengths, headLengths;
    whole.steps.grid = bloch::makeTimeGrid(durations.data(), N, wholeLengths);
    head.steps.grid = bloch::makeTimeGrid(durations.data(), N - 1, headLengths);
    ASSERT_TRUE(whole.steps.grid.lengthsRepeat());
    ASSERT_EQ(bloch::tileSpinsFor(2 * whole.steps.grid.D), 80u);
    ASSERT_FALSE(head.steps.grid.lengthsRepeat());
    const auto joined = [](std::vector<double> a, const std::vector<double>& b, Index from) {
        a.insert(a.end(), b.begin() + from, b.end());
        return a;
    };

    const Ensemble e = randomEnsemble(n, Gains::Real, true, rng);
    for (const Kernel& k : kKernels) {
        // RecordPrecession keeps its own table whatever the lengths; the
        // tracers start from a given M, and come below.
        if (k.rows == RowTime::AfterSteps || std::string(k.name) == "RecordPrecession")
            continue;
        SCOPED_TRACE(k.name);
        const Outcome want = k.run(whole.steps, whole, e, Isa::Scalar);
        Ensemble afterHead = e;
        const Outcome first = k.run(head.steps, head, e, Isa::Scalar);
        afterHead.spins = first.spins;
        const Outcome last = k.run(tail.steps, tail, afterHead, Isa::Scalar);
        ASSERT_EQ(last.rows.size(), want.rows.size());
        for (std::size_t r = 0; r < want.rows.size(); ++r)
            EXPECT_EQ(joined(first.rows[r], last.rows[r], 0), want.rows[r]) << "row " << r;
        Outcome chained = last;
        chained.rows = want.rows;
        expectSameBits(chained, want);
    }

    const bloch::TraceStep decay = bloch::rotateAndRelax(0.3, 0.02, 1.0);
    const Outcome want = traced(whole.steps, decay);
    const Outcome first = traced(head.steps, decay);
    Outcome last{{}, {std::vector<double>(2), std::vector<double>(2), std::vector<double>(2)}};
    const bloch::PulseField B(tail.steps, 40.0, {0.3, -0.2, 0.5});
    bloch::trace(B.rows(), tail.steps.grid,
                 {first.rows[0].back(), first.rows[1].back(), first.rows[2].back()}, decay,
                 {last.rows[0].data(), last.rows[1].data(), last.rows[2].data()});
    for (std::size_t r = 0; r < 3; ++r)
        EXPECT_EQ(joined(first.rows[r], last.rows[r], 1), want.rows[r]) << "row " << r;
}

}  // namespace
