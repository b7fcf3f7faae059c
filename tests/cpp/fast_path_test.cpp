// Every simulator family on its fast path against its scalar reference loop,
// for every instruction set this machine runs: the complex-sensitivity, ideal
// and multi-channel simulators, and the three recorders. (SimEnsemble's own
// lanes are checked in lane_kernel_test.) Final M within 1e-13 per component
// after up to 4096 steps; signal rows within 1e-12 of the ensemble's total |M|.

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ensemble_loop.h"
#include "core/simd/gain_transmit.h"
#include "core/transmit_paths.h"
#include "lane_test_support.h"
#include "core/recording/record_ensemble.h"
#include "core/recording/record_precession.h"
#include "core/recording/record_uniform.h"

namespace {

using bloch::Index;
using bloch::simd::Isa;
using namespace lanes;

constexpr Isa kScalar = Isa::Scalar;

// A signal value sums n terms, each within kTolM of its scalar twin; relative
// to the total |M| (the largest a value can be) that stays far below 1e-12.
constexpr double kTolSignal = 1e-12;

class FastPath : public testing::TestWithParam<Isa> {
protected:
    void SetUp() override
    {
        if (!bloch::simd::isaSupported(GetParam()))
            GTEST_SKIP() << bloch::simd::isaName(GetParam()) << " does not run here";
    }
};

void expectSameRows(const bloch::SignalTrace& got, const bloch::SignalTrace& want, double total)
{
    ASSERT_EQ(got.re.size(), want.re.size());
    ASSERT_EQ(got.im.size(), want.im.size());
    for (std::size_t k = 0; k < want.re.size(); ++k) {
        EXPECT_NEAR(got.re[k], want.re[k], kTolSignal * total) << "step " << k;
        EXPECT_NEAR(got.im[k], want.im[k], kTolSignal * total) << "step " << k;
    }
}

// B1 in polar form as the readers give it: a real B1 keeps its sign with
// phase 0; a complex one has magnitude and phase, pi for the negative axis.
enum class B1Kind { Real, Complex };

struct PolarB1 {
    std::vector<double> a, phi;
};

PolarB1 randomB1(Index count, B1Kind kind, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    PolarB1 b;
    for (Index i = 0; i < count; ++i) {
        const double re = i % 6 == 5 ? 0.0 : 1.5 * u(rng);
        if (kind == B1Kind::Real) {
            b.a.push_back(re);
            b.phi.push_back(0.0);
            continue;
        }
        // Every seventh on the negative real axis; some on the positive one.
        const double im = i % 7 == 3 ? 0.0 : (i % 5 == 0 ? 0.0 : u(rng));
        const double x = i % 7 == 3 ? -std::fabs(re) : re;
        b.a.push_back(std::hypot(x, im));
        b.phi.push_back(std::atan2(im, x));
    }
    return b;
}

// Spin counts with partial last blocks for every width, one spin included.
struct EnsembleCase {
    const char* name;
    Index n;
    Index N;
    B1Kind b1;
    bool complexM;
    bool rfOff;
    Turns turns = Turns::Small;
};

const EnsembleCase kEnsembleCases[] = {
    {"real B1 of both signs, 4096 steps", 37, 4096, B1Kind::Real, false, false},
    {"complex B1, complex M, 4096 steps", 29, 4096, B1Kind::Complex, true, false},
    {"one spin, complex B1 and M", 1, 4096, B1Kind::Complex, true, false},
    {"one spin past a full block", 9, 1000, B1Kind::Complex, false, false},
    {"RF off throughout", 11, 2000, B1Kind::Complex, true, true},
    {"no steps", 5, 0, B1Kind::Complex, true, false},
    {"no spins", 0, 50, B1Kind::Real, false, false},
    // More spins than one tile holds, so both loops go through several tiles
    // of spins and of steps (core/stop_check.h), each cut its own way.
    {"past a tile of spins, in runs of steps", 1024 + 21, 2100, B1Kind::Complex, true, false},
    {"steps about 90 degrees, complex B1 and M", 29, 4096, B1Kind::Complex, true, false,
     Turns::NearQuarter},
    {"steps about 90 degrees, real B1", 13, 2000, B1Kind::Real, false, false, Turns::NearQuarter},
    {"runs of large and of small steps", 27, 4096, B1Kind::Complex, true, false,
     Turns::LargeAndSmall},
};

TEST_P(FastPath, ComplexSensitivityMatchesItsReference)
{
    std::mt19937_64 rng(11);
    for (const EnsembleCase& c : kEnsembleCases) {
        SCOPED_TRACE(c.name);
        const Pulse p = testPulse(c.N, c.rfOff, c.turns, rng);
        const bloch::SpinArrays spins = randomEnsemble(c.n, Gains::Ideal, c.complexM, rng).spins;
        const PolarB1 b1 = randomB1(c.n, c.b1, rng);
        bloch::SpinArrays want = spins;
        bloch::SpinArrays got = spins;
        bloch::simulateComplexGain(p.steps, b1.a.data(), b1.phi.data(), want, kScalar);
        bloch::simulateComplexGain(p.steps, b1.a.data(), b1.phi.data(), got, GetParam());
        expectSameM(got, want, kTolM);
    }
}

TEST_P(FastPath, IdealTransmitterMatchesItsReference)
{
    std::mt19937_64 rng(12);
    for (const EnsembleCase& c : kEnsembleCases) {
        SCOPED_TRACE(c.name);
        const Pulse p = testPulse(c.N, c.rfOff, c.turns, rng);
        const bloch::SpinArrays spins = randomEnsemble(c.n, Gains::Ideal, c.complexM, rng).spins;
        bloch::SpinArrays want = spins;
        bloch::SpinArrays got = spins;
        bloch::simulateIdeal(p.steps, want, kScalar);
        bloch::simulateIdeal(p.steps, got, GetParam());
        expectSameM(got, want, kTolM);
    }
}

// C channels, each its own random RF (channel 0 the pulse's), all on one grid.
struct Channels {
    std::vector<Pulse> pulses;
    std::vector<const double*> RFamp, RFphase;
};

Channels randomChannels(const Pulse& first, Index C, std::mt19937_64& rng)
{
    Channels ch;
    ch.pulses.push_back(first);
    for (Index c = 1; c < C; ++c)
        ch.pulses.push_back(randomPulse(first.RFamp.size(), false, rng));
    for (const Pulse& q : ch.pulses) {
        ch.RFamp.push_back(q.RFamp.data());
        ch.RFphase.push_back(q.RFphase.data());
    }
    return ch;
}

TEST_P(FastPath, ChannelSumMatchesThePolarReference)
{
    // The reference forms each channel's field in polar form every step, the
    // lanes from Cartesian rows and gains: the fields differ by a few ulp,
    // which stays within the same bound as the sincos.
    std::mt19937_64 rng(13);
    struct Case {
        EnsembleCase e;
        Index C;
    };
    const Case cases[] = {
        {kEnsembleCases[0], 1},
        {kEnsembleCases[1], 2},
        {kEnsembleCases[2], 3},
        {kEnsembleCases[3], 4},
        {kEnsembleCases[4], 2},
        {kEnsembleCases[5], 2},
        {kEnsembleCases[6], 2},
        {kEnsembleCases[7], 3},
        {kEnsembleCases[8], 2},
        {kEnsembleCases[9], 1},
        {kEnsembleCases[10], 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.e.name) + ", " + std::to_string(c.C) + " channels");
        const Pulse p = testPulse(c.e.N, c.e.rfOff, c.e.turns, rng);
        const Channels ch = randomChannels(p, c.C, rng);
        const bloch::SpinArrays spins = randomEnsemble(c.e.n, Gains::Ideal, false, rng).spins;
        const PolarB1 b1 = randomB1(c.e.n * c.C, c.e.b1, rng);
        bloch::SpinArrays want = spins;
        bloch::SpinArrays got = spins;
        bloch::simulateChannelSum(p.steps, ch.RFamp.data(), ch.RFphase.data(), c.C, b1.a.data(),
                                  b1.phi.data(), want, kScalar);
        bloch::simulateChannelSum(p.steps, ch.RFamp.data(), ch.RFphase.data(), c.C, b1.a.data(),
                                  b1.phi.data(), got, GetParam());
        expectSameM(got, want, kTolM);
    }
}

TEST_P(FastPath, RecordEnsembleMatchesItsReference)
{
    std::mt19937_64 rng(14);
    for (const EnsembleCase& c : kEnsembleCases) {
        SCOPED_TRACE(c.name);
        const Pulse p = testPulse(c.N, c.rfOff, c.turns, rng);
        const Ensemble e = randomEnsemble(c.n, Gains::Real, c.complexM, rng);
        // Receive weights of both signs, some zero.
        std::vector<double> RS;
        for (Index i = 0; i < c.n; ++i)
            RS.push_back(i % 7 == 3 ? 0.0 : 0.3 * static_cast<double>(i % 5) - 0.5);
        bloch::SpinArrays want = e.spins;
        bloch::SpinArrays got = e.spins;
        const bloch::SignalTrace ref = bloch::recordEnsemble(p.steps, e.a.data(), RS.data(),
                                                             want, kScalar);
        const bloch::SignalTrace fast = bloch::recordEnsemble(p.steps, e.a.data(), RS.data(), got,
                                                              GetParam());
        expectSameM(got, want, kTolM);
        double weight = 0.0;
        for (const double w : RS)
            weight = std::fmax(weight, std::fabs(w));
        expectSameRows(fast, ref, weight * totalM(e.spins));
    }
}

TEST_P(FastPath, RecordEnsembleUniformMatchesItsReference)
{
    std::mt19937_64 rng(15);
    const double times[][2] = {{0.8, 0.05}, {kInf, kInf}, {0.0, 0.0}, {kInf, 0.002}};
    for (const EnsembleCase& c : kEnsembleCases) {
        for (const auto& T : times) {
            SCOPED_TRACE(std::string(c.name) + ", T1 = " + std::to_string(T[0]) +
                         ", T2 = " + std::to_string(T[1]));
            const Pulse p = testPulse(c.N, c.rfOff, c.turns, rng);
            const bloch::SpinArrays spins = randomEnsemble(c.n, Gains::Ideal, false, rng).spins;
            const bloch::UniformRelaxation relax{T[0], T[1], 0.7};
            bloch::SpinArrays want = spins;
            bloch::SpinArrays got = spins;
            const bloch::SignalTrace ref =
                bloch::recordEnsembleUniform(p.steps, relax, want, kScalar);
            const bloch::SignalTrace fast =
                bloch::recordEnsembleUniform(p.steps, relax, got, GetParam());
            expectSameM(got, want, kTolM);
            bloch::SpinArrays initial = spins;
            initial.M0.assign(c.n, relax.M0);
            expectSameRows(fast, ref, totalM(initial));
        }
    }
}

TEST_P(FastPath, RecordPrecessionMatchesItsReference)
{
    // Phase, magnitude and Mz take the same operations in lanes, and the final
    // M libm's cos and sin: M is the reference's to the bit. Only the sums'
    // cos and sin are vectorised. Offsets up to some kHz over 4096 steps of
    // 10 us unwrap the phase to a few hundred radians.
    std::mt19937_64 rng(16);
    for (const EnsembleCase& c : kEnsembleCases) {
        SCOPED_TRACE(c.name);
        const Pulse p = randomPulse(c.N, true, rng);
        bloch::SpinArrays spins = randomEnsemble(c.n, Gains::Ideal, false, rng).spins;
        for (Index i = 0; i < c.n; i += 3)
            spins.cs[i] *= 40.0;
        bloch::SpinArrays want = spins;
        bloch::SpinArrays got = spins;
        const bloch::SignalTrace ref = bloch::recordPrecession(p.steps, want, kScalar);
        const bloch::SignalTrace fast = bloch::recordPrecession(p.steps, got, GetParam());
        EXPECT_EQ(got.Mx, want.Mx);
        EXPECT_EQ(got.My, want.My);
        EXPECT_EQ(got.Mz, want.Mz);
        expectSameRows(fast, ref, totalM(spins));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryInstructionSet, FastPath,
                         testing::ValuesIn(bloch::simd::kLaneIsas),
                         [](const testing::TestParamInfo<Isa>& info) {
                             return std::string(bloch::simd::isaName(info.param));
                         });

TEST(ChannelGains, CartesianTwinAgreesWithThePolarReference)
{
    // The lanes' scalar twin (Cartesian rows, gains a*(cos phi + i*sin phi))
    // against the polar reference, both scalar: the difference the fast path
    // makes by forming the RF once per call, apart from any sincos.
    std::mt19937_64 rng(17);
    const Index C = 3, n = 13;
    const Pulse p = randomPulse(4096, false, rng);
    const Channels ch = randomChannels(p, C, rng);
    const bloch::SpinArrays spins = randomEnsemble(n, Gains::Ideal, true, rng).spins;
    const PolarB1 b1 = randomB1(n * C, B1Kind::Complex, rng);

    std::vector<bloch::RfComponents> rf;
    std::vector<const double*> rfx, rfy;
    for (Index c = 0; c < C; ++c) {
        rf.push_back(bloch::makeRfComponents(ch.RFamp[c], ch.RFphase[c], 4096));
        rfx.push_back(rf.back().rfx.data());
        rfy.push_back(rf.back().rfy.data());
    }
    std::vector<double> a(n * C), cs(n * C), sn(n * C);
    for (Index i = 0; i < n; ++i)
        for (Index c = 0; c < C; ++c) {
            a[c * n + i] = b1.a[i * C + c];
            cs[c * n + i] = std::cos(b1.phi[i * C + c]);
            sn[c * n + i] = std::sin(b1.phi[i * C + c]);
        }
    const bloch::simd::ChannelRows rows{C, rfx.data(), rfy.data(), nullptr};

    bloch::SpinArrays twin = spins;
    bloch::simulateEnsemble(
        p.steps, bloch::simd::ChannelGainTransmit{rows, {a.data(), cs.data(), sn.data()}, n}, twin);
    bloch::SpinArrays polar = spins;
    bloch::simulateEnsemble(p.steps,
                            bloch::ChannelSumTransmit{ch.RFamp.data(), ch.RFphase.data(), C,
                                                      b1.a.data(), b1.phi.data()},
                            polar);
    expectSameM(twin, polar, kTolM);
    // Not the same arithmetic: the test would say nothing if they were equal.
    EXPECT_NE(twin.Mx, polar.Mx);
}

}  // namespace
