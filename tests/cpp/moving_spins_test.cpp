// Spins that move: a spin with velocity v is at r + v*t, and each step's
// off-resonance is that of its position at the step's middle, which makes
// the gradient's phase of the step exact for the linear path. Checked
// against the closed forms of that phase (a constant gradient, a bipolar
// pair's phase-contrast phase), the lanes of every instruction set against
// the scalar loop on both grids, still spins as without v to the bit, and
// the same bits for every thread count.

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/constants.h"
#include "core/ensemble_run.h"
#include "core/simd/fast_ensemble.h"
#include "core/spin_path.h"
#include "core/transmit_paths.h"
#include "lane_test_support.h"
#include "core/recording/record_ensemble.h"
#include "core/recording/record_precession.h"
#include "core/recording/record_uniform.h"

namespace {

using bloch::Index;
using bloch::simd::Isa;
using namespace lanes;

// The scalar loop and each set of lanes this machine runs.
std::vector<Isa> runnableIsas()
{
    std::vector<Isa> sets;
    for (const Isa isa : bloch::simd::kAllIsas)
        if (bloch::simd::isaSupported(isa))
            sets.push_back(isa);
    return sets;
}

// A gradient waveform of lobes, each a constant gradient over steps of the
// given lengths, the RF off. Lengths are whole multiples of a power of two,
// so that every step's start and middle, and every lobe's ends, are exact.
struct Lobe {
    bloch::Vec3 G;                // Hz per unit of position
    std::vector<double> lengths;  // s, one per step
};

struct LobePulse {
    std::vector<double> durations, zeros, Gx, Gy, Gz;
    bloch::StepLengths store;
    bloch::PulseSteps steps;

    explicit LobePulse(const std::vector<Lobe>& lobes)
    {
        for (const Lobe& l : lobes)
            for (const double dt : l.lengths) {
                durations.push_back(dt);
                Gx.push_back(l.G.x);
                Gy.push_back(l.G.y);
                Gz.push_back(l.G.z);
            }
        const Index N = durations.size();
        zeros.assign(N, 0.0);
        steps = {bloch::makeTimeGrid(durations.data(), N, store), zeros.data(), zeros.data(),
                 Gx.data(), Gy.data(), Gz.data()};
    }
};

std::vector<double> repeated(std::initializer_list<double> pattern, int times, double unit)
{
    std::vector<double> v;
    for (int t = 0; t < times; ++t)
        for (const double p : pattern)
            v.push_back(p * unit);
    return v;
}

// Transverse spins (M = [1 0 0], no relaxation, no offset) at several
// places and velocities, some still; 11 of them, leaving a partial block for
// every lane width.
bloch::SpinArrays transverseSpins()
{
    bloch::SpinArrays s;
    s.resize(11);
    s.vx.assign(11, 0.0);
    s.vy.assign(11, 0.0);
    s.vz.assign(11, 0.0);
    for (Index i = 0; i < s.n; ++i) {
        const double u = static_cast<double>(i) - 5.0;
        s.x[i] = 0.01 * u;
        s.y[i] = -0.004 * u + 0.02;
        s.z[i] = i % 3 == 0 ? 0.0 : 0.03;
        if (i % 4 != 1) {
            s.vx[i] = 0.3 * u;
            s.vy[i] = i % 2 ? -0.7 : 0.4;
            s.vz[i] = 0.05 * u * u - 0.6;
        }
        s.T1[i] = s.T2[i] = kInf;
        s.M0[i] = 1.0;
        s.Mx[i] = 1.0;
    }
    return s;
}

// The functions whose final M carries the phase: SimEnsemble's kernel and
// RecordPrecession's, on `isa`.
struct PhaseRun {
    const char* name;
    std::function<void(const bloch::PulseSteps&, bloch::SpinArrays&, Isa)> run;
};

const PhaseRun kPhaseRuns[] = {
    {"SimEnsemble",
     [](const bloch::PulseSteps& p, bloch::SpinArrays& s, Isa isa) {
         const std::vector<double> B1(s.n, 1.0);
         bloch::simd::simulateEnsembleFast(p, {B1.data()}, s, isa);
     }},
    {"RecordPrecession",
     [](const bloch::PulseSteps& p, bloch::SpinArrays& s, Isa isa) {
         bloch::recordPrecession(p, s, isa);
     }},
};

// Each spin's Mx + i*My against exp(i*phase[i]).
void expectPhases(const bloch::SpinArrays& s, const std::vector<double>& phase, double tol)
{
    for (Index i = 0; i < s.n; ++i) {
        EXPECT_NEAR(s.Mx[i], std::cos(phase[i]), tol) << "spin " << i;
        EXPECT_NEAR(s.My[i], std::sin(phase[i]), tol) << "spin " << i;
    }
}

TEST(MovingSpins, BipolarGradientGivesThePhaseContrastPhase)
{
    // Lobes +g over [0, T] and -g over [T, 2T]: zeroth moment 0, first moment
    // m1 = integral of G(t)*t dt = g*T^2/2 - g*(4*T^2 - T^2)/2 = -g*T^2. A
    // step turns M clockwise, by -2*pi*bz*dt about z, so the spin's phase is
    // -2*pi * integral of G.(r + v*t) dt = -2*pi*(m1.v) = 2*pi*T^2*(g.v),
    // whatever r. Equal steps, steps of a few lengths that repeat, steps of
    // lengths that repeat little, and steps so long that the lanes take
    // their exact form.
    struct Case {
        const char* name;
        bloch::Vec3 g;
        double T;
        std::vector<double> first, second;  // the lobes' step lengths
    };
    const double u = std::ldexp(1.0, -16);
    std::vector<double> growing, shrinking;
    for (int j = 0; j < 64; ++j)
        growing.push_back((2 * j + 1) * std::ldexp(1.0, -24));  // 64^2 units in all
    shrinking.assign(growing.rbegin(), growing.rend());
    const Case cases[] = {
        {"equal steps", {4000.0, -3000.0, 2000.0}, 512 * u, repeated({2.0}, 256, u),
         repeated({2.0}, 256, u)},
        {"lengths that repeat", {4000.0, -3000.0, 2000.0}, 512 * u, repeated({3.0, 5.0}, 64, u),
         repeated({1.0, 2.0, 5.0}, 64, u)},
        {"lengths that repeat little", {6e5, 2e5, -4e5}, std::ldexp(1.0, -12), growing,
         shrinking},
        {"steps beyond 90 degrees", {2e5, -1.5e5, 1e5}, 128 * u, repeated({4.0}, 32, u),
         repeated({4.0}, 32, u)},
    };
    for (const Case& c : cases) {
        const bloch::Vec3 minus{-c.g.x, -c.g.y, -c.g.z};
        const LobePulse p({{c.g, c.first}, {minus, c.second}});
        const bloch::SpinArrays start = transverseSpins();
        std::vector<double> phase;
        for (Index i = 0; i < start.n; ++i)
            phase.push_back(2.0 * bloch::kPi * c.T * c.T *
                            (c.g.x * start.vx[i] + c.g.y * start.vy[i] + c.g.z * start.vz[i]));
        for (const PhaseRun& f : kPhaseRuns)
            for (const Isa isa : runnableIsas()) {
                SCOPED_TRACE(std::string(c.name) + ", " + f.name + " on " +
                             bloch::simd::isaName(isa));
                bloch::SpinArrays s = start;
                f.run(p.steps, s, isa);
                expectPhases(s, phase, 1e-12);
            }
    }
}

TEST(MovingSpins, ConstantGradientGivesTheIntegralOfItsPhaseOverThePath)
{
    // G constant over [0, T]: phase -2*pi*(G.r*T + G.v*T^2/2), and an
    // offset cs adds -2*pi*cs*T.
    const double u = std::ldexp(1.0, -18);
    const bloch::Vec3 G{-2500.0, 1200.0, 3000.0};
    const double cs = 35.0;
    for (const auto& lengths :
         {repeated({4.0}, 300, u), repeated({1.0, 7.0, 3.0}, 100, u)}) {
        double T = 0.0;
        for (const double dt : lengths)
            T += dt;
        const LobePulse p({{G, lengths}});
        bloch::SpinArrays start = transverseSpins();
        start.cs.assign(start.n, cs);
        std::vector<double> phase;
        for (Index i = 0; i < start.n; ++i) {
            const double Gr = G.x * start.x[i] + G.y * start.y[i] + G.z * start.z[i];
            const double Gv = G.x * start.vx[i] + G.y * start.vy[i] + G.z * start.vz[i];
            phase.push_back(-2.0 * bloch::kPi * (cs * T + Gr * T + Gv * T * T / 2.0));
        }
        for (const PhaseRun& f : kPhaseRuns)
            for (const Isa isa : runnableIsas()) {
                SCOPED_TRACE(std::string(f.name) + " on " + bloch::simd::isaName(isa) + ", " +
                             std::to_string(p.steps.grid.lengthCount()) + " lengths");
                bloch::SpinArrays s = start;
                f.run(p.steps, s, isa);
                expectPhases(s, phase, 1e-12);
            }
    }
}

TEST(MovingSpins, StepMiddlesOfBothGridsAgree)
{
    // A million steps of 0.1 ms as equal steps, (k + 1/2)*dt, and as a grid of
    // step lengths, whose starts are sums: within two ulps of each other at
    // every step (a plain running sum drifts by thousands).
    const Index N = 1000000;
    const std::vector<double> d(N, 1e-4);
    const std::vector<double> equal = bloch::stepMiddles(bloch::makeTimeGrid(1e-4 * N, N));
    const bloch::StepLengths store = bloch::distinctLengths(d.data(), N);
    const std::vector<double> summed = bloch::stepMiddles(bloch::gridOf(store));
    ASSERT_EQ(equal.size(), static_cast<std::size_t>(N));
    ASSERT_EQ(summed.size(), static_cast<std::size_t>(N));
    EXPECT_EQ(bloch::makeTimeGrid(1e-4 * N, N).dt, 1e-4);
    for (Index k = 0; k < N; ++k) {
        const double ulp = std::nextafter(equal[k], 1e9) - equal[k];
        ASSERT_NEAR(summed[k], equal[k], 2.0 * ulp) << "step " << k;
    }
}

// ---------------------------------------------------------------------------
// Every function's kernels, moving spins among still ones.

// What a kernel gives: final M and its signal rows.
struct Outcome {
    bloch::SpinArrays spins;
    std::vector<double> re, im;
};

struct Kernel {
    const char* name;
    std::function<Outcome(const bloch::PulseSteps&, const Pulse&, const Ensemble&, Isa)> run;
};

bloch::SpinArrays realOnly(bloch::SpinArrays s)
{
    s.complexM.clear();
    s.Mix.clear();
    s.Miy.clear();
    s.Miz.clear();
    return s;
}

std::vector<double> weights(Index n)
{
    std::vector<double> w;
    for (Index i = 0; i < n; ++i)
        w.push_back(0.25 * static_cast<double>(i % 5) - 0.4);
    return w;
}

// Two receive coils of complex sensitivities, spin after spin.
struct Coils {
    std::vector<double> re, im;
    explicit Coils(Index n)
    {
        for (Index i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c) {
                re.push_back(0.3 + 0.1 * static_cast<double>((i + c) % 4));
                im.push_back(c == 0 ? 0.0 : -0.2 * static_cast<double>(i % 3));
            }
    }
    bloch::ReceiveCoils coils() const { return {2, re.data(), im.data()}; }
};

Outcome signalOutcome(bloch::SpinArrays s, const bloch::SignalTrace& t)
{
    return {std::move(s), t.re, t.im};
}

const Kernel kKernels[] = {
    {"SimEnsemble",
     [](const bloch::PulseSteps& p, const Pulse&, const Ensemble& e, Isa isa) {
         bloch::SpinArrays s = e.spins;
         bloch::simd::simulateEnsembleFast(p, {e.a.data()}, s, isa);
         return Outcome{s, {}, {}};
     }},
    {"SimEnsembleComplex",
     [](const bloch::PulseSteps& p, const Pulse&, const Ensemble& e, Isa isa) {
         bloch::SpinArrays s = e.spins;
         std::vector<double> phi;
         for (Index i = 0; i < s.n; ++i)
             phi.push_back(std::atan2(e.s[i], e.c[i]));
         bloch::simulateComplexGain(p, e.a.data(), phi.data(), s, isa);
         return Outcome{s, {}, {}};
     }},
    {"SimEnsembleIdeal",
     [](const bloch::PulseSteps& p, const Pulse&, const Ensemble& e, Isa isa) {
         bloch::SpinArrays s = e.spins;
         bloch::simulateIdeal(p, s, isa);
         return Outcome{s, {}, {}};
     }},
    {"SimEnsembleMultiTx (2 channels)",
     [](const bloch::PulseSteps& p, const Pulse& w, const Ensemble& e, Isa isa) {
         bloch::SpinArrays s = e.spins;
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
         return Outcome{s, {}, {}};
     }},
    {"RecordEnsemble",
     [](const bloch::PulseSteps& p, const Pulse&, const Ensemble& e, Isa isa) {
         bloch::SpinArrays s = e.spins;
         const std::vector<double> RS = weights(s.n);
         return signalOutcome(s, bloch::recordEnsemble(p, e.a.data(), RS.data(), s, isa));
     }},
    {"RecordEnsemble with coils",
     [](const bloch::PulseSteps& p, const Pulse&, const Ensemble& e, Isa isa) {
         bloch::SpinArrays s = e.spins;
         const Coils S(s.n);
         bloch::SignalTrace t{std::vector<double>(2 * p.grid.N), std::vector<double>(2 * p.grid.N)};
         bloch::recordEnsembleCoilsInto(t.re.data(), t.im.data(), p, e.a.data(), S.coils(), s,
                                        isa);
         return signalOutcome(s, t);
     }},
    {"RecordEnsembleUniform",
     [](const bloch::PulseSteps& p, const Pulse&, const Ensemble& e, Isa isa) {
         bloch::SpinArrays s = realOnly(e.spins);
         return signalOutcome(s, bloch::recordEnsembleUniform(p, {0.8, 0.004, 0.7}, s, isa));
     }},
    {"RecordPrecession",
     [](const bloch::PulseSteps& p, const Pulse&, const Ensemble& e, Isa isa) {
         bloch::SpinArrays s = realOnly(e.spins);
         return signalOutcome(s, bloch::recordPrecession(p, s, isa));
     }},
};

// Velocities of up to a few units a second (a few hundredths of a unit over
// the pulses here), every third spin still.
void giveVelocities(bloch::SpinArrays& s, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    s.vx.assign(s.n, 0.0);
    s.vy.assign(s.n, 0.0);
    s.vz.assign(s.n, 0.0);
    for (Index i = 0; i < s.n; ++i) {
        if (i % 3 == 2)
            continue;
        s.vx[i] = 3.0 * u(rng);
        s.vy[i] = i % 5 == 0 ? 0.0 : 2.0 * u(rng);
        s.vz[i] = u(rng);
    }
}

// randomPulse with every step's length its own (lengths that repeat
// little) or one of three (lengths that repeat).
struct GridPulse {
    Pulse waveforms;
    std::vector<double> durations;
    bloch::StepLengths store;
    bloch::PulseSteps steps;

    GridPulse(Index N, int lengthsKind, std::mt19937_64& rng) : waveforms(randomPulse(N, false, rng))
    {
        steps = waveforms.steps;
        if (lengthsKind == 0)
            return;
        std::uniform_real_distribution<double> u(0.5, 1.5);
        const double three[] = {7e-6, 1.1e-5, 1.6e-5};
        for (Index k = 0; k < N; ++k)
            durations.push_back(lengthsKind == 1 ? three[(k * 7) % 3] : 1e-5 * u(rng));
        steps.grid = bloch::makeTimeGrid(durations.data(), N, store);
    }
};

const char* const kGridNames[] = {"equal steps", "lengths that repeat",
                                  "lengths that repeat little"};

void expectNearRows(const std::vector<double>& got, const std::vector<double>& want, double tol)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k)
        EXPECT_NEAR(got[k], want[k], tol) << "element " << k;
}

TEST(MovingSpins, LanesMatchTheScalarLoopOnEveryGrid)
{
    std::mt19937_64 rng(280);
    for (int grid = 0; grid < 3; ++grid) {
        const GridPulse p(1500, grid, rng);
        Ensemble e = randomEnsemble(43, Gains::Complex, true, rng);
        giveVelocities(e.spins, rng);
        const double total = totalM(e.spins);
        for (const Kernel& k : kKernels) {
            const Outcome want = k.run(p.steps, p.waveforms, e, Isa::Scalar);
            for (const Isa isa : bloch::simd::kLaneIsas) {
                if (!bloch::simd::isaSupported(isa))
                    continue;
                SCOPED_TRACE(std::string(k.name) + " on " + bloch::simd::isaName(isa) + ", " +
                             kGridNames[grid]);
                const Outcome got = k.run(p.steps, p.waveforms, e, isa);
                expectSameM(got.spins, want.spins, kTolM);
                expectNearRows(got.re, want.re, 1e-12 * total);
                expectNearRows(got.im, want.im, 1e-12 * total);
            }
        }
    }
}

TEST(MovingSpins, LanesMatchTheScalarLoopAcrossTilesOfSpinsAndSteps)
{
    // 600 spins through 4100 steps: the lanes take the spins in tiles of 512
    // and the first tile's steps in runs of 2048, each run reading the step
    // middles from its own first step on.
    std::mt19937_64 rng(4100);
    for (int grid = 0; grid < 3; grid += 2) {
        const GridPulse p(4100, grid, rng);
        Ensemble e = randomEnsemble(600, Gains::Real, false, rng);
        giveVelocities(e.spins, rng);
        const Outcome want = kKernels[0].run(p.steps, p.waveforms, e, Isa::Scalar);
        for (const Isa isa : bloch::simd::kLaneIsas) {
            if (!bloch::simd::isaSupported(isa))
                continue;
            SCOPED_TRACE(std::string(bloch::simd::isaName(isa)) + ", " + kGridNames[grid]);
            expectSameM(kKernels[0].run(p.steps, p.waveforms, e, isa).spins, want.spins, kTolM);
        }
    }
}

TEST(MovingSpins, StillSpinsGiveTheBitsOfSpinsWithoutVelocity)
{
    // v = 0 throughout is the run without v. With spins 0 to 23 still (whole
    // blocks of every width) and the others moving, the still ones still
    // come out so: their blocks take the still spins' way.
    std::mt19937_64 rng(7);
    for (int grid = 0; grid < 3; ++grid) {
        const GridPulse p(700, grid, rng);
        const Ensemble plain = randomEnsemble(45, Gains::Complex, true, rng);
        Ensemble zero = plain, some = plain;
        zero.spins.vx.assign(45, 0.0);
        zero.spins.vy.assign(45, 0.0);
        zero.spins.vz.assign(45, 0.0);
        giveVelocities(some.spins, rng);
        for (Index i = 0; i < 24; ++i)
            some.spins.vx[i] = some.spins.vy[i] = some.spins.vz[i] = 0.0;
        for (const Kernel& k : kKernels)
            for (const Isa isa : runnableIsas()) {
                SCOPED_TRACE(std::string(k.name) + " on " + bloch::simd::isaName(isa) + ", " +
                             kGridNames[grid]);
                const Outcome want = k.run(p.steps, p.waveforms, plain, isa);
                const Outcome got = k.run(p.steps, p.waveforms, zero, isa);
                expectSameMBits(got.spins, want.spins);
                EXPECT_EQ(got.re, want.re);
                EXPECT_EQ(got.im, want.im);
                const Outcome mixed = k.run(p.steps, p.waveforms, some, isa);
                for (Index i = 0; i < 24; ++i) {
                    EXPECT_EQ(mixed.spins.Mx[i], want.spins.Mx[i]) << "spin " << i;
                    EXPECT_EQ(mixed.spins.My[i], want.spins.My[i]) << "spin " << i;
                    EXPECT_EQ(mixed.spins.Mz[i], want.spins.Mz[i]) << "spin " << i;
                }
            }
    }
}

TEST(MovingSpins, EveryThreadCountGivesTheSameBits)
{
    // RecordEnsemble's kernel over a run in chunks of 48 spins, the pulse's
    // step middles formed once for the call, against the whole run on the
    // calling thread, which forms its own.
    std::mt19937_64 rng(11);
    for (int grid = 0; grid < 3; grid += 2) {
        const GridPulse p(600, grid, rng);
        Ensemble e = randomEnsemble(301, Gains::Real, true, rng);
        giveVelocities(e.spins, rng);
        const std::vector<double> RS = weights(e.spins.n);
        const std::vector<double> middles = bloch::stepMiddles(p.steps.grid);
        bloch::PulseSteps withMiddles = p.steps;
        withMiddles.tmid = middles.data();
        const auto run = [&](const bloch::PulseSteps& pulse, unsigned threads, Index chunk) {
            Outcome out{e.spins, std::vector<double>(pulse.grid.N), std::vector<double>(pulse.grid.N)};
            bloch::SpinGains gains{e.a, {}, RS};
            bloch::RunPlan plan;
            plan.threads = threads;
            plan.chunkSpins = chunk;
            bloch::runEnsemble(plan, pulse.grid.N, bloch::wholeSource(out.spins, gains),
                               {out.re.data(), out.im.data(), pulse.grid.N},
                               [&](const bloch::Chunk& c) {
                                   bloch::recordEnsembleInto(c.re, c.im, pulse, c.gains.a.data(),
                                                             c.gains.RS.data(), c.spins);
                               });
            return out;
        };
        const Outcome want = run(p.steps, 1, 48);
        for (const unsigned threads : {1u, 2u, 3u, 7u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + kGridNames[grid]);
            const Outcome got = run(withMiddles, threads, 48);
            expectSameMBits(got.spins, want.spins);
            EXPECT_EQ(got.re, want.re);
            EXPECT_EQ(got.im, want.im);
        }
    }
}

}  // namespace
