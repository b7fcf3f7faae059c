// The lane kernels against the scalar ensemble loop, for every instruction set
// this machine runs: same spins, same pulse, results within rounding.

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/ensemble_loop.h"
#include "core/simd/fast_ensemble.h"
#include "core/simd/gain_transmit.h"
#include "core/simd/half_angle_series.h"
#include "core/simd/lane_entries.h"
#include "lane_test_support.h"

namespace {

using bloch::Index;
using bloch::simd::Isa;
using namespace lanes;

void runScalar(const Pulse& p, Ensemble& e)
{
    bloch::simulateEnsemble(p.steps, bloch::simd::GainTransmit{p.steps, e.gains()}, e.spins);
}

bool sameBits(const bloch::SpinArrays& a, const bloch::SpinArrays& b)
{
    return a.Mx == b.Mx && a.My == b.My && a.Mz == b.Mz && a.Mix == b.Mix && a.Miy == b.Miy &&
           a.Miz == b.Miz;
}

class LaneKernel : public testing::TestWithParam<Isa> {
protected:
    void SetUp() override
    {
        if (!bloch::simd::isaSupported(GetParam()))
            GTEST_SKIP() << bloch::simd::isaName(GetParam()) << " does not run here";
    }
};

struct Case {
    const char* name;
    Index n;
    Index N;
    Gains gains;
    bool complexM;
    bool rfOff;
    Turns turns = Turns::Small;
};

// Spin counts 0, 1 and counts that leave a partial last block for every
// width (2, 4, 8).
const Case kCases[] = {
    {"real gains, 4096 steps", 37, 4096, Gains::Real, false, false},
    {"one spin", 1, 4096, Gains::Real, false, false},
    {"one spin past a full block", 9, 1000, Gains::Real, false, false},
    {"no spins", 0, 100, Gains::Real, false, false},
    {"no steps", 11, 0, Gains::Real, true, false},
    {"complex gains, 4096 steps", 21, 4096, Gains::Complex, false, false},
    {"ideal transmitter", 13, 2000, Gains::Ideal, false, false},
    {"complex M on some spins", 19, 4096, Gains::Complex, true, false},
    {"complex M, real gains", 7, 3000, Gains::Real, true, false},
    {"RF off throughout", 11, 4096, Gains::Complex, true, true},
    {"steps about 90 degrees, real gains", 37, 4096, Gains::Real, false, false,
     Turns::NearQuarter},
    {"steps about 90 degrees, complex gains and M", 19, 4096, Gains::Complex, true, false,
     Turns::NearQuarter},
    {"runs of large and of small steps", 23, 4096, Gains::Real, true, false,
     Turns::LargeAndSmall},
};

TEST_P(LaneKernel, MatchesTheScalarLoopOnRandomEnsembles)
{
    std::mt19937_64 rng(20240607);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Pulse p = testPulse(c.N, c.rfOff, c.turns, rng);
        Ensemble want = randomEnsemble(c.n, c.gains, c.complexM, rng);
        Ensemble got = want;
        const Ensemble before = want;
        runScalar(p, want);
        bloch::simd::simulateEnsembleFast(p.steps, got.gains(), got.spins, GetParam());
        expectSameM(got.spins, want.spins, kTolM);
        if (c.N == 0) {
            EXPECT_TRUE(sameBits(got.spins, before.spins));
        }
        // The imaginary vectors of spins that do not carry one stay as they came.
        for (Index i = 0; c.complexM && i < c.n; ++i) {
            if (!before.spins.complexM[i]) {
                EXPECT_EQ(got.spins.Mix[i], before.spins.Mix[i]) << "spin " << i;
            }
        }
    }
}

TEST_P(LaneKernel, ZeroFieldLanesOnlyRelaxBitForBit)
{
    // Spins with a zero field in every step (gain 0, no offset) between spins
    // that do turn, so that blocks mix zero and non-zero fields in RF-on steps
    // and see zero fields in every lane in RF-off steps. They come out exactly
    // as the scalar loop's relaxation alone leaves them; without decay their
    // transverse parts come back bit for bit, and with T1 = Inf their Mz
    // too.
    std::mt19937_64 rng(7);
    const Pulse p = randomPulse(500, false, rng);
    for (const bool relaxing : {false, true}) {
        SCOPED_TRACE(relaxing ? "relaxing" : "not relaxing");
        Ensemble e = randomEnsemble(19, Gains::Complex, true, rng);
        bloch::SpinArrays& s = e.spins;
        for (Index i = 0; i < s.n; i += 2) {
            s.x[i] = s.y[i] = s.z[i] = s.cs[i] = s.B0[i] = 0.0;
            e.a[i] = 0.0;
            s.T1[i] = relaxing ? 0.01 : kInf;
            s.T2[i] = relaxing ? 0.002 : kInf;
        }
        Ensemble scalar = e;
        runScalar(p, scalar);
        Ensemble lanes = e;
        bloch::simd::simulateEnsembleFast(p.steps, lanes.gains(), lanes.spins, GetParam());
        const bloch::SpinArrays& got = lanes.spins;
        const bloch::SpinArrays& want = scalar.spins;
        for (Index i = 0; i < s.n; i += 2) {
            EXPECT_EQ(got.Mx[i], want.Mx[i]) << "spin " << i;
            EXPECT_EQ(got.My[i], want.My[i]) << "spin " << i;
            EXPECT_EQ(got.Mz[i], want.Mz[i]) << "spin " << i;
            if (!relaxing) {
                EXPECT_EQ(got.Mx[i], s.Mx[i]) << "spin " << i;
                EXPECT_EQ(got.My[i], s.My[i]) << "spin " << i;
                EXPECT_EQ(got.Mz[i], s.Mz[i]) << "spin " << i;
            }
            if (s.complexM[i]) {
                EXPECT_EQ(got.Mix[i], want.Mix[i]) << "spin " << i;
                EXPECT_EQ(got.Miy[i], want.Miy[i]) << "spin " << i;
                EXPECT_EQ(got.Miz[i], want.Miz[i]) << "spin " << i;
            }
        }
        // The spins between them did turn, in the same blocks.
        EXPECT_NE(lanes.spins.Mx[1], s.Mx[1]);
    }
}

// The same physics with every field multiplied and every time divided by
// S, a power of 2: B*dt, dt/T1 and dt/T2 are then the same doubles, so each
// step turns and relaxes as before, whatever the size of the fields.
void scaleUp(Pulse& p, Ensemble& e, double S)
{
    for (auto* row : {&p.RFamp, &p.Gx, &p.Gy, &p.Gz})
        for (double& v : *row)
            v *= S;
    p.finish(p.steps.grid.dt / S);
    bloch::SpinArrays& s = e.spins;
    for (Index i = 0; i < s.n; ++i) {
        s.cs[i] *= S;
        s.B0[i] *= S;
        s.T1[i] /= S;
        s.T2[i] /= S;
    }
}

// The largest field component any spin sees in any step (RF through a
// complex gain at most |a|*(|rfx| + |rfy|)), bounded by its sum of magnitudes.
double largestComponent(const Pulse& p, const Ensemble& e)
{
    double most = 0.0;
    const bloch::SpinArrays& s = e.spins;
    for (Index k = 0; k < p.steps.grid.N; ++k)
        for (Index i = 0; i < s.n; ++i) {
            const double a = e.kind == Gains::Ideal ? 1.0 : std::fabs(e.a[i]);
            const double rf = a * (std::fabs(p.rf.rfx[k]) + std::fabs(p.rf.rfy[k]));
            const double bz = std::fabs(s.cs[i]) + std::fabs(s.B0[i]) +
                              std::fabs(s.x[i] * p.Gx[k]) + std::fabs(s.y[i] * p.Gy[k]) +
                              std::fabs(s.z[i] * p.Gz[k]);
            most = std::fmax(most, std::fmax(rf, bz));
        }
    return most;
}

// Spin-steps whose |B| lies beyond `limit`.
Index stepsBeyond(const Pulse& p, const Ensemble& e, double limit)
{
    Index count = 0;
    const bloch::simd::GainTransmit tx{p.steps, e.gains()};
    const bloch::SpinArrays& s = e.spins;
    for (Index i = 0; i < s.n; ++i)
        for (Index k = 0; k < p.steps.grid.N; ++k) {
            bloch::FieldSample B;
            tx.forSpin(i)(k, B.bx, B.by);
            B.bz = bloch::offResonance(s.position(i), s.cs[i], p.Gx[k], p.Gy[k], p.Gz[k]) +
                   s.B0[i];
            count += bloch::fieldMagnitude(B.bx, B.by, B.bz) > limit;
        }
    return count;
}

TEST_P(LaneKernel, FieldsUpToTheLargestDoubleTurnAsTheyDoScaledDown)
{
    // Fields scaled up until the bound on their components nears realmax,
    // so that many steps lie beyond realmax/(2*pi) (where -2*pi*|B|
    // overflows) and most beyond 1.3e154 (where |B|^2 does), against the same
    // ensemble at its own size. Small, large and RF-off steps, complex gains
    // and M. Tolerance: the scaled steps all take the exact form, the others
    // mostly the half-angle one; the two agree to rounding (kTolM).
    std::mt19937_64 rng(31);
    for (const Turns turns : {Turns::Small, Turns::LargeAndSmall}) {
        const Pulse plain = testPulse(600, false, turns, rng);
        const Ensemble e = randomEnsemble(23, Gains::Complex, true, rng);
        const double S = std::exp2(std::floor(std::log2(DBL_MAX / largestComponent(plain, e))));
        Ensemble want = e;
        runScalar(plain, want);
        Pulse big = plain;
        Ensemble scalar = e;
        scaleUp(big, scalar, S);
        EXPECT_GT(stepsBeyond(big, scalar, DBL_MAX / bloch::kTwoPi), 50);
        Ensemble lanes = scalar;
        runScalar(big, scalar);
        bloch::simd::simulateEnsembleFast(big.steps, lanes.gains(), lanes.spins, GetParam());
        expectSameM(scalar.spins, want.spins, kTolM);
        expectSameM(lanes.spins, want.spins, kTolM);
    }
}

// Spin i of an ensemble as an ensemble of its own.
Ensemble oneSpin(const Ensemble& e, Index i)
{
    Ensemble one;
    one.kind = e.kind;
    const bloch::SpinArrays& s = e.spins;
    bloch::SpinArrays& t = one.spins;
    t.resize(1);
    for (auto [to, from] : {std::pair{&t.x, &s.x}, {&t.y, &s.y}, {&t.z, &s.z}, {&t.cs, &s.cs},
                            {&t.T1, &s.T1}, {&t.T2, &s.T2}, {&t.M0, &s.M0}, {&t.B0, &s.B0},
                            {&t.Mx, &s.Mx}, {&t.My, &s.My}, {&t.Mz, &s.Mz}})
        (*to)[0] = (*from)[i];
    if (s.carriesImaginary(i)) {
        t.resizeImaginary();
        t.complexM[0] = 1;
        t.Mix[0] = s.Mix[i];
        t.Miy[0] = s.Miy[i];
        t.Miz[0] = s.Miz[i];
    }
    one.a = {e.a[i]};
    one.c = {e.c[i]};
    one.s = {e.s[i]};
    return one;
}

TEST_P(LaneKernel, ASpinComesOutAsItWouldAloneWhateverTheSpinsBesideIt)
{
    // RF from 400 Hz to 15 kHz in turn, so that with gains from 0 to 1.5 the
    // lanes of one block need series of every length in the same step (and
    // none beyond 90 degrees, where the exact form is taken block by block).
    // Each spin run alone, in a block of quiet padding lanes, must give the
    // same bits as in the ensemble.
    std::mt19937_64 rng(11);
    Pulse p = randomPulse(600, false, rng);
    const double amplitude[] = {400.0, 2500.0, 9000.0, 15000.0};
    for (Index k = 0; k < Index(p.RFamp.size()); ++k)
        if (p.RFamp[k] != 0.0)
            p.RFamp[k] = amplitude[k % 4] * (p.RFamp[k] > 0.0 ? 1.0 : -1.0);
    p.finish(1e-5);
    Ensemble whole = randomEnsemble(29, Gains::Complex, true, rng);
    const Ensemble before = whole;
    bloch::simd::simulateEnsembleFast(p.steps, whole.gains(), whole.spins, GetParam());
    Ensemble scalar = before;
    runScalar(p, scalar);
    expectSameM(whole.spins, scalar.spins, kTolM);
    for (Index i = 0; i < before.spins.n; ++i) {
        Ensemble alone = oneSpin(before, i);
        bloch::simd::simulateEnsembleFast(p.steps, alone.gains(), alone.spins, GetParam());
        const bloch::SpinArrays& a = alone.spins;
        const bloch::SpinArrays& w = whole.spins;
        EXPECT_EQ(a.Mx[0], w.Mx[i]) << "spin " << i;
        EXPECT_EQ(a.My[0], w.My[i]) << "spin " << i;
        EXPECT_EQ(a.Mz[0], w.Mz[i]) << "spin " << i;
        if (w.carriesImaginary(i)) {
            EXPECT_EQ(a.Mix[0], w.Mix[i]) << "spin " << i;
            EXPECT_EQ(a.Miy[0], w.Miy[i]) << "spin " << i;
            EXPECT_EQ(a.Miz[0], w.Miz[i]) << "spin " << i;
        }
    }
}

// Steps k0 .. k1-1 of a pulse as a pulse of their own, on the same steps.
Pulse stepsOf(const Pulse& p, Index k0, Index k1, double dt)
{
    Pulse part;
    for (auto [to, from] : {std::pair{&part.RFamp, &p.RFamp}, {&part.RFphase, &p.RFphase},
                            {&part.Gx, &p.Gx}, {&part.Gy, &p.Gy}, {&part.Gz, &p.Gz}})
        to->assign(from->begin() + k0, from->begin() + k1);
    part.finish(dt);
    return part;
}

TEST_P(LaneKernel, ASpinsBitsDoNotDependOnHowTheStepsAreCutIntoPasses)
{
    // Runs of steps in which every lane of a block takes the same series, each
    // tier in turn (RF of 500 Hz, 3 kHz and 15 kHz over 10 us, with gains near
    // 1), between runs of steps beyond 90 degrees (30 kHz): the loop forms
    // the quaternions of a pass either on their own or beside the turns of the
    // pass before, and takes large steps one block at a time or all at once,
    // depending on where a pass starts. The pulse taken whole and in two parts
    // whose cut lies inside a pass must give the same bits.
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    constexpr double dt = 1e-5;
    const double amplitude[] = {500.0, 3000.0, 15000.0, 30000.0, 3000.0, 500.0, 15000.0};
    Pulse p;
    for (Index k = 0; k < 7 * 150; ++k) {
        const Index run = k / 150;
        p.RFamp.push_back(amplitude[run] * (k % 150 < 3 && run == 3 ? 0.0 : 1.0));
        p.RFphase.push_back(0.01 * static_cast<double>(k));
        p.Gx.push_back(20.0 * u(rng));
        p.Gy.push_back(20.0);
        p.Gz.push_back(-10.0);
    }
    p.finish(dt);
    Ensemble whole = randomEnsemble(29, Gains::Real, true, rng);
    for (double& a : whole.a)
        a = 1.0 + 0.01 * u(rng);
    Ensemble cut = whole;
    const Ensemble before = whole;
    bloch::simd::simulateEnsembleFast(p.steps, whole.gains(), whole.spins, GetParam());
    Ensemble scalar = before;
    runScalar(p, scalar);
    expectSameM(whole.spins, scalar.spins, kTolM);
    for (const Index at : {Index(45), Index(150 * 3 + 17), Index(150 * 5 - 9)}) {
        SCOPED_TRACE("cut at step " + std::to_string(at));
        cut.spins = before.spins;
        const Pulse first = stepsOf(p, 0, at, dt);
        const Pulse rest = stepsOf(p, at, Index(p.RFamp.size()), dt);
        bloch::simd::simulateEnsembleFast(first.steps, cut.gains(), cut.spins, GetParam());
        bloch::simd::simulateEnsembleFast(rest.steps, cut.gains(), cut.spins, GetParam());
        EXPECT_TRUE(sameBits(cut.spins, whole.spins));
    }
}

TEST_P(LaneKernel, RepeatedStepsTurnAsEachStepFormedAfreshWould)
{
    // Runs of steps that repeat the one before to the bit, of every series
    // tier (RF of 500 Hz, 3 kHz and 15 kHz over 10 us), of the exact form with
    // the RF on (30 kHz) and off (a z gradient of 0.4 turns per unit per
    // step), of small free precession, and runs of one step, so that runs
    // start and end inside passes and across their edges. Each block takes a
    // repeated step's rotation from the step before; the pulse taken one step
    // per call forms every rotation afresh, and must give the same bits, as
    // must the pulse cut inside a run.
    struct Run {
        Index steps;
        double rf, gx, gz;
    };
    const Run runs[] = {{45, 500.0, 20.0, -10.0},    {70, 3000.0, 20.0, -10.0},
                        {1, 3000.0, 21.0, -10.0},    {33, 15000.0, -5.0, 3.0},
                        {40, 30000.0, 5.0, 3.0},     {1, 0.0, 5.0, 3.0},
                        {50, 0.0, 10.0, 40000.0},    {64, 0.0, 300.0, 100.0},
                        {1, 500.0, 300.0, 100.0},    {31, 15000.0, 300.0, 100.0},
                        {33, 30000.0, 300.0, 100.0}, {20, 0.0, 10.0, 40000.0}};
    constexpr double dt = 1e-5;
    Pulse p;
    for (const Run& r : runs)
        for (Index k = 0; k < r.steps; ++k) {
            p.RFamp.push_back(r.rf);
            p.RFphase.push_back(r.gx * 0.01);
            p.Gx.push_back(r.gx);
            p.Gy.push_back(20.0);
            p.Gz.push_back(r.gz);
        }
    p.finish(dt);
    const Index N = Index(p.RFamp.size());
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const Gains gains : {Gains::Real, Gains::Complex}) {
        SCOPED_TRACE(gains == Gains::Real ? "real gains near 1" : "complex gains");
        Ensemble whole = randomEnsemble(29, gains, true, rng);
        if (gains == Gains::Real)
            for (double& a : whole.a)
                a = 1.0 + 0.01 * u(rng);
        const Ensemble before = whole;
        bloch::simd::simulateEnsembleFast(p.steps, whole.gains(), whole.spins, GetParam());
        Ensemble scalar = before;
        runScalar(p, scalar);
        expectSameM(whole.spins, scalar.spins, kTolM);
        Ensemble single = before;
        for (Index k = 0; k < N; ++k) {
            const Pulse one = stepsOf(p, k, k + 1, dt);
            bloch::simd::simulateEnsembleFast(one.steps, single.gains(), single.spins, GetParam());
        }
        expectSameMBits(single.spins, whole.spins);
        // The signal before each step as well, whole and one step per call.
        std::vector<double> re(N), im(N), reOne(N), imOne(N);
        Ensemble recorded = before, recordedOne = before;
        const bloch::simd::SignalRows rows{re.data(), im.data(), nullptr,
                                           bloch::simd::SignalAt::BeforeStep};
        bloch::simd::EnsembleBlocks job =
            bloch::simd::ensembleBlocks(p.steps, recorded.gains(), recorded.spins);
        job.signal = &rows;
        ASSERT_TRUE(bloch::simd::runLanes(job, GetParam()));
        for (Index k = 0; k < N; ++k) {
            const Pulse one = stepsOf(p, k, k + 1, dt);
            const bloch::simd::SignalRows row{reOne.data() + k, imOne.data() + k, nullptr,
                                              bloch::simd::SignalAt::BeforeStep};
            bloch::simd::EnsembleBlocks step =
                bloch::simd::ensembleBlocks(one.steps, recordedOne.gains(), recordedOne.spins);
            step.signal = &row;
            ASSERT_TRUE(bloch::simd::runLanes(step, GetParam()));
        }
        expectSameMBits(recorded.spins, whole.spins);
        EXPECT_EQ(re, reOne);
        EXPECT_EQ(im, imOne);
        for (const Index at : {Index(20), Index(130), Index(180), Index(250)}) {
            SCOPED_TRACE("cut at step " + std::to_string(at));
            Ensemble cut = before;
            const Pulse first = stepsOf(p, 0, at, dt);
            const Pulse rest = stepsOf(p, at, N, dt);
            bloch::simd::simulateEnsembleFast(first.steps, cut.gains(), cut.spins, GetParam());
            bloch::simd::simulateEnsembleFast(rest.steps, cut.gains(), cut.spins, GetParam());
            expectSameMBits(cut.spins, whole.spins);
        }
    }
}

TEST_P(LaneKernel, LengthsThatRepeatLittleGiveTheBitsOfLengthsThatRepeat)
{
    // 100 lengths, each taken by four steps in turn: the lanes keep each
    // length's scaled offsets in their table beside its relaxation factors.
    // The same steps cut in two, whose parts take the lengths fewer times
    // each, form those offsets at every step instead: the same products, so
    // the same bits, whole or cut. Their factors come from the lanes' exp,
    // not from libm's: the same bits without relaxation (exactly 1 either
    // way), the scalar loop's to rounding with it.
    std::mt19937_64 rng(31);
    constexpr Index N = 400, D = 100;
    Pulse p = randomPulse(N, false, rng);
    std::vector<double> durations;
    for (Index k = 0; k < N; ++k)
        durations.push_back(1e-5 * (0.5 + static_cast<double>(k % D) / static_cast<double>(D)));
    bloch::StepLengths wholeLengths;
    p.steps.grid = bloch::makeTimeGrid(durations.data(), N, wholeLengths);
    ASSERT_EQ(p.steps.grid.D, D);
    constexpr Index at = 170;
    Pulse first = stepsOf(p, 0, at, 1e-5), rest = stepsOf(p, at, N, 1e-5);
    bloch::StepLengths firstLengths, restLengths;
    first.steps.grid = bloch::makeTimeGrid(durations.data(), at, firstLengths);
    rest.steps.grid = bloch::makeTimeGrid(durations.data() + at, N - at, restLengths);
    for (const bool relaxing : {false, true}) {
        SCOPED_TRACE(relaxing ? "relaxing" : "no relaxation");
        Ensemble before = randomEnsemble(37, Gains::Complex, true, rng);
        if (!relaxing) {
            before.spins.T1.assign(37, kInf);
            before.spins.T2.assign(37, kInf);
        }
        Ensemble whole = before;
        bloch::simd::simulateEnsembleFast(p.steps, whole.gains(), whole.spins, GetParam());
        Ensemble scalar = before;
        runScalar(p, scalar);
        expectSameM(whole.spins, scalar.spins, kTolM);
        Ensemble cut = before;
        bloch::simd::simulateEnsembleFast(first.steps, cut.gains(), cut.spins, GetParam());
        bloch::simd::simulateEnsembleFast(rest.steps, cut.gains(), cut.spins, GetParam());
        if (relaxing)
            expectSameM(cut.spins, whole.spins, kTolM);
        else
            EXPECT_TRUE(sameBits(cut.spins, whole.spins));
    }
}

TEST_P(LaneKernel, StepsOfAllDifferentLengthsGiveTheSameBitsCutAnywhere)
{
    // Every step of its own length, relaxing (T = 0 and Inf among the
    // spins): the lanes form each step's factors by their own exp as it is
    // taken, so a spin's bits depend on neither where the passes begin nor
    // the spins beside it. The pulse whole, cut in two at steps inside a
    // pass, and each spin alone must give the same bits, and the scalar
    // loop's M to rounding.
    std::mt19937_64 rng(37);
    constexpr Index N = 700;
    Pulse p = randomPulse(N, false, rng);
    std::vector<double> durations;
    for (Index k = 0; k < N; ++k)
        durations.push_back(2e-5 * (0.5 + static_cast<double>(k) / static_cast<double>(N)));
    bloch::StepLengths lengths;
    p.steps.grid = bloch::makeTimeGrid(durations.data(), N, lengths);
    ASSERT_FALSE(bloch::simd::offsetsInTable(bloch::simd::gradientSteps(p.steps)));
    const Ensemble before = randomEnsemble(29, Gains::Complex, true, rng);
    Ensemble whole = before;
    bloch::simd::simulateEnsembleFast(p.steps, whole.gains(), whole.spins, GetParam());
    Ensemble scalar = before;
    runScalar(p, scalar);
    expectSameM(whole.spins, scalar.spins, kTolM);
    for (const Index at : {Index(45), Index(333)}) {
        SCOPED_TRACE("cut at step " + std::to_string(at));
        Pulse first = stepsOf(p, 0, at, 1e-5), rest = stepsOf(p, at, N, 1e-5);
        bloch::StepLengths firstLengths, restLengths;
        first.steps.grid = bloch::makeTimeGrid(durations.data(), at, firstLengths);
        rest.steps.grid = bloch::makeTimeGrid(durations.data() + at, N - at, restLengths);
        Ensemble cut = before;
        bloch::simd::simulateEnsembleFast(first.steps, cut.gains(), cut.spins, GetParam());
        bloch::simd::simulateEnsembleFast(rest.steps, cut.gains(), cut.spins, GetParam());
        EXPECT_TRUE(sameBits(cut.spins, whole.spins));
    }
    for (Index i = 0; i < before.spins.n; ++i) {
        Ensemble alone = oneSpin(before, i);
        bloch::simd::simulateEnsembleFast(p.steps, alone.gains(), alone.spins, GetParam());
        EXPECT_EQ(alone.spins.Mx[0], whole.spins.Mx[i]) << "spin " << i;
        EXPECT_EQ(alone.spins.My[0], whole.spins.My[i]) << "spin " << i;
        EXPECT_EQ(alone.spins.Mz[0], whole.spins.Mz[i]) << "spin " << i;
    }
}

// The half-angle step's series (half_angle_series.h), evaluated in long
// double so that what is measured is the series and its coefficients, not the
// rounding of its evaluation: each shorter tier within 2^-58 of cos x and of
// sin(x)/x on [0, its limit], as its comment promises, and the same tier less
// one term not (so that no tier is longer than it needs to be); the full
// series within 3.6e-18 to pi/4.
long double series(const double* c, int terms, long double x2)
{
    long double sum = c[terms - 1];
    for (int j = terms - 2; j >= 0; --j)
        sum = sum * x2 + c[j];
    return sum;
}

struct Tier {
    const char* name;
    const double* cosTerms;
    int cosCount;
    const double* sincTerms;
    int sincCount;
    double limit;
    long double bound;
};

long double largestError(const Tier& t, int less)
{
    long double worst = 0.0L;
    constexpr int kPoints = 4000;
    for (int i = 1; i <= kPoints; ++i) {
        const long double x2 = static_cast<long double>(t.limit) * i / kPoints;
        const long double x = std::sqrt(x2);
        worst = std::max(worst, std::fabs(series(t.cosTerms, t.cosCount - less, x2) - std::cos(x)));
        worst = std::max(worst,
                         std::fabs(series(t.sincTerms, t.sincCount - less, x2) - std::sin(x) / x));
    }
    return worst;
}

TEST(HalfAngleSeries, EachTierIsWithinTwoToTheMinus58OfCosAndSincUpToItsLimit)
{
    using namespace bloch::simd::half_angle;
    static_assert(kShortLimit < kMidLimit && kMidLimit < kLimit, "tiers in order");
    const long double twoToMinus58 = std::ldexp(1.0L, -58);
    const Tier tiers[] = {
        {"short", kTaylorCos, kShortTerms, kTaylorSinc, kShortTerms, kShortLimit, twoToMinus58},
        {"mid", kTaylorCos, kMidTerms, kTaylorSinc, kMidTerms, kMidLimit, twoToMinus58},
        {"full", kCos, kCosTerms, kSinc, kSincTerms, kLimit, 3.6e-18L},
    };
    for (const Tier& t : tiers) {
        SCOPED_TRACE(t.name);
        EXPECT_LE(largestError(t, 0), t.bound);
        if (t.limit != kLimit) {
            EXPECT_GT(largestError(t, 1), t.bound);
        }
    }
}

// An independent recorder: steps outer, spins inner, the signal summed in
// spin order before or after each step, from the scalar rotation step.
struct Recorded {
    bloch::SpinArrays spins;
    std::vector<double> re, im;
};

Recorded recordScalar(const Pulse& p, const Ensemble& e, const std::vector<double>* weight,
                      bloch::simd::SignalAt at)
{
    Recorded r{e.spins, std::vector<double>(p.steps.grid.N), std::vector<double>(p.steps.grid.N)};
    bloch::SpinArrays& s = r.spins;
    const bloch::simd::GainTransmit tx{p.steps, e.gains()};
    const double dt = p.steps.grid.dt;
    const auto add = [&](Index k, Index i) {
        const double w = weight ? (*weight)[i] : 1.0;
        r.re[k] += w * s.Mx[i];
        r.im[k] += w * s.My[i];
        if (s.carriesImaginary(i)) {
            r.re[k] -= w * s.Miy[i];
            r.im[k] += w * s.Mix[i];
        }
    };
    for (Index k = 0; k < p.steps.grid.N; ++k) {
        for (Index i = 0; i < s.n; ++i) {
            if (at == bloch::simd::SignalAt::BeforeStep)
                add(k, i);
            bloch::FieldSample B;
            tx.forSpin(i)(k, B.bx, B.by);
            B.bz = bloch::offResonance(s.position(i), s.cs[i], p.Gx[k], p.Gy[k], p.Gz[k]) +
                   s.B0[i];
            const bloch::StepRotation R = stepRotation(B, dt, bloch::Sense::Forward);
            const bloch::RelaxFactors E = bloch::makeRelaxFactors(dt, s.T1[i], s.T2[i]);
            const double M0 = bloch::recoveryTarget(s.T1[i], s.M0[i]);
            const bloch::Vec3 M = relax(rotate(R, {s.Mx[i], s.My[i], s.Mz[i]}), E, M0);
            s.Mx[i] = M.x;
            s.My[i] = M.y;
            s.Mz[i] = M.z;
            if (s.carriesImaginary(i)) {
                const bloch::Vec3 Mi = relax(rotate(R, {s.Mix[i], s.Miy[i], s.Miz[i]}), E, M0);
                s.Mix[i] = Mi.x;
                s.Miy[i] = Mi.y;
                s.Miz[i] = Mi.z;
            }
            if (at == bloch::simd::SignalAt::AfterStep)
                add(k, i);
        }
    }
    return r;
}

TEST_P(LaneKernel, SignalRowsMatchAStepsOuterRecorder)
{
    std::mt19937_64 rng(99);
    struct SignalCase {
        const char* name;
        Index n;
        bool weighted;
        bool complexM;
        bloch::simd::SignalAt at;
    };
    const SignalCase cases[] = {
        {"weighted, complex M, before each step", 23, true, true, bloch::simd::SignalAt::BeforeStep},
        {"unweighted, real M, after each step", 30, false, false, bloch::simd::SignalAt::AfterStep},
        {"one spin", 1, true, true, bloch::simd::SignalAt::BeforeStep},
    };
    const Pulse p = randomPulse(4096, false, rng);
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Ensemble e = randomEnsemble(c.n, Gains::Real, c.complexM, rng);
        std::vector<double> weight;
        for (Index i = 0; i < c.n; ++i)
            weight.push_back(i % 7 == 3 ? 0.0 : 0.5 + 0.1 * static_cast<double>(i % 5));
        const Recorded want = recordScalar(p, e, c.weighted ? &weight : nullptr, c.at);

        Ensemble got = e;
        std::vector<double> re(p.steps.grid.N), im(p.steps.grid.N);
        const bloch::simd::SignalRows rows{re.data(), im.data(),
                                           c.weighted ? weight.data() : nullptr, c.at};
        bloch::simd::EnsembleBlocks job = bloch::simd::ensembleBlocks(p.steps, got.gains(), got.spins);
        job.signal = &rows;
        ASSERT_TRUE(bloch::simd::runLanes(job, GetParam()));

        expectSameM(got.spins, want.spins, kTolM);
        // Relative to the ensemble's total |M| (the largest a signal value can
        // be), as a sum of n terms each within kTolM of its scalar twin.
        double total = 0.0;
        for (Index i = 0; i < c.n; ++i)
            total += std::hypot(std::hypot(e.spins.Mx[i], e.spins.My[i]), e.spins.Mz[i]);
        for (Index k = 0; k < p.steps.grid.N; ++k) {
            EXPECT_NEAR(re[k], want.re[k], 1e-12 * total) << "step " << k;
            EXPECT_NEAR(im[k], want.im[k], 1e-12 * total) << "step " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryInstructionSet, LaneKernel,
                         testing::ValuesIn(bloch::simd::kLaneIsas),
                         [](const testing::TestParamInfo<Isa>& info) {
                             return std::string(bloch::simd::isaName(info.param));
                         });

TEST(LaneDispatch, TheFastestSetRunsHereAndScalarAlwaysDoes)
{
    const Isa best = bloch::simd::fastestIsa();
    EXPECT_TRUE(bloch::simd::isaSupported(best));
    EXPECT_TRUE(bloch::simd::isaSupported(Isa::Scalar));
    for (const Isa isa : bloch::simd::kAllIsas) {
        if (bloch::simd::isaSupported(isa)) {
            EXPECT_LE(bloch::simd::laneWidth(isa), bloch::simd::laneWidth(best))
                << bloch::simd::isaName(isa);
        }
    }
    std::cout << "fastest instruction set here: " << bloch::simd::isaName(best) << "\n";
}

// BLOCH_LANES caps the set the simulators take at the one it names: each set
// this CPU runs is then what fastestIsa() gives, and what a simulator called
// without a set runs, to the bit; a set it lacks gives the widest below, and
// a name of none is no cap.
TEST(LaneDispatch, BlochLanesForcesEachSetThatRunsHere)
{
    std::mt19937_64 rng(11);
    const Pulse p = randomPulse(200, false, rng);
    const Ensemble e = randomEnsemble(21, Gains::Complex, true, rng);
    const Isa widest = bloch::simd::fastestIsa();
    Isa below = Isa::Scalar;
    for (const Isa isa : bloch::simd::kAllIsas) {
        SCOPED_TRACE(bloch::simd::isaName(isa));
        ASSERT_EQ(setenv("BLOCH_LANES", bloch::simd::isaName(isa), 1), 0);
        const Isa taken = bloch::simd::fastestIsa();
        if (bloch::simd::isaSupported(isa))
            below = isa;
        EXPECT_EQ(taken, below);
        Ensemble forced = e, named = e;
        bloch::simd::simulateEnsembleFast(p.steps, forced.gains(), forced.spins);
        bloch::simd::simulateEnsembleFast(p.steps, named.gains(), named.spins, below);
        EXPECT_TRUE(sameBits(forced.spins, named.spins));
    }
    ASSERT_EQ(setenv("BLOCH_LANES", "no such set", 1), 0);
    EXPECT_EQ(bloch::simd::fastestIsa(), widest);
    ASSERT_EQ(unsetenv("BLOCH_LANES"), 0);
    EXPECT_EQ(bloch::simd::fastestIsa(), widest);
}

// The list gives each set's lanes; the set's unit holds its lane vector to
// them, and every listed set has its unit where the lane kernels are built.
TEST(LaneDispatch, EachListedSetHasItsKernels)
{
    for (const Isa isa : bloch::simd::kLaneIsas) {
        SCOPED_TRACE(bloch::simd::isaName(isa));
        EXPECT_GT(bloch::simd::laneWidth(isa), 1);
        if (bloch::simd::isaSupported(isa)) {
            ASSERT_NE(bloch::simd::laneKernels(isa), nullptr);
            EXPECT_NE(bloch::simd::laneKernels(isa)->simulateBlocks, nullptr);
        }
    }
    EXPECT_EQ(bloch::simd::laneKernels(Isa::Scalar), nullptr);
}

TEST(LaneDispatch, WhereNoLanesRunTheScalarLoopGivesItsOwnBits)
{
    // Scalar, and any set this CPU lacks, take the reference loop itself; with
    // real gains that is SimEnsemble's scalar policy to the last bit.
    std::mt19937_64 rng(3);
    const Pulse p = randomPulse(300, false, rng);
    const Ensemble e = randomEnsemble(10, Gains::Real, true, rng);
    Ensemble ref = e;
    bloch::simulateEnsemble(p.steps, bloch::RealScaleTransmit{p.steps, ref.a.data()}, ref.spins);
    for (const Isa isa : bloch::simd::kAllIsas) {
        if (isa != Isa::Scalar && bloch::simd::isaSupported(isa))
            continue;
        SCOPED_TRACE(bloch::simd::isaName(isa));
        Ensemble got = e;
        EXPECT_FALSE(bloch::simd::runLanes(
            bloch::simd::ensembleBlocks(p.steps, got.gains(), got.spins), isa));
        EXPECT_TRUE(sameBits(got.spins, e.spins));  // runLanes did nothing
        bloch::simd::simulateEnsembleFast(p.steps, got.gains(), got.spins, isa);
        EXPECT_TRUE(sameBits(got.spins, ref.spins));
    }
}

}  // namespace
