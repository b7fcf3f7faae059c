// SimEnsembleMultiTx through the stand-in host, checked against SimEnsemble:
// channels whose RF sums, with each spin's sensitivities, to one waveform
// must act as SimEnsemble playing that waveform.

#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "ensemble_test_support.h"

STANDIN_GATEWAY(SimEnsemble);
STANDIN_GATEWAY(SimEnsembleMultiTx);

using namespace fixtures;

namespace {

constexpr double kPi = 3.141592653589793;
using Complex = std::complex<double>;

FinalM multiSim(const std::vector<Spin>& spins, const std::vector<Pulse>& channels)
{
    const standin::Array s = spinArray(spins);
    const standin::Array p = pulseArray(channels);
    return runGateway(mexFunction_SimEnsembleMultiTx, s.get(), p.get());
}

FinalM realSim(const std::vector<Spin>& spins, const Pulse& pulse)
{
    return runGateway(mexFunction_SimEnsemble, spins, pulse);
}

std::vector<Spin> withB1(std::vector<Spin> spins, std::vector<double> re, std::vector<double> im)
{
    for (Spin& s : spins) {
        s.B1 = re;
        s.B1i = im;
    }
    return spins;
}

// A second RF waveform on the grid of `p`, unlike the first in amplitude and
// phase; its gradients and tp are never read.
Pulse otherChannel(const Pulse& p)
{
    Pulse q = p;
    for (std::size_t k = 0; k < q.RFamp.size(); ++k) {
        q.RFamp[k] = 150.0 * std::sin(0.1 * static_cast<double>(k)) + 20.0;
        q.RFphase[k] = 1.0 - 0.2 * static_cast<double>(k);
    }
    return q;
}

Pulse scaledRf(Pulse p, double factor)
{
    for (double& amp : p.RFamp)
        amp *= factor;
    return p;
}

// The single waveform that the channels play at a spin with sensitivities
// B1: sum over c of B1[c]*RFamp_c*exp(i*RFphase_c), back in polar form.
Pulse summedRf(const std::vector<Pulse>& channels, const std::vector<Complex>& B1)
{
    Pulse sum = channels[0];
    for (std::size_t k = 0; k < sum.RFamp.size(); ++k) {
        Complex rf = 0.0;
        for (std::size_t c = 0; c < channels.size(); ++c)
            rf += B1[c] * std::polar(channels[c].RFamp[k], channels[c].RFphase[k]);
        sum.RFamp[k] = std::abs(rf);
        sum.RFphase[k] = std::arg(rf);
    }
    return sum;
}

}  // namespace

TEST(SimEnsembleMultiTx, ChannelsSumToTheRfOfOneChannel)
{
    // Each row: channels and the B1 every spin sees them with, and the one
    // pulse and real B1 under which SimEnsemble must give the same spins.
    // Tolerance: 0 where both form the same field with the same arithmetic
    // (doubling an amplitude is exact); otherwise the field is formed by
    // different roundings (cos(phi + phase) against a turn, or a complex sum
    // against its polar form), a few ulp per step, and 64 steps of
    // order-one rotations keep the difference near 1e-15.
    const Pulse base = shapedPulse(64);
    const Pulse other = otherChannel(base);
    Pulse ownTiming = base;  // what only element 1 may supply, spoiled
    ownTiming.tp = 7.0;
    ownTiming.Gx = {1e3};
    ownTiming.Gy = {};
    ownTiming.Gz.assign(64, -400.0);
    const Complex b1(0.8 * std::cos(0.3), 0.8 * std::sin(0.3));
    const Complex b2(1.2 * std::cos(-2.0), 1.2 * std::sin(-2.0));
    const Pulse third = phaseTurned(other, 0.7);

    struct Case {
        const char* name;
        std::vector<Pulse> channels;
        std::vector<double> re, im;  // im empty: a real B1
        Pulse reference;
        double referenceB1, tol;
    };
    const Case cases[] = {
        {"one channel, B1 = 1", {base}, {1}, {}, base, 1.0, 0.0},
        {"one channel, B1 beyond the channels unused", {base}, {1, 5, -2}, {}, base, 1.0, 0.0},
        {"one channel, B1 = 1 + 0i", {base}, {1}, {0}, base, 1.0, 0.0},
        {"two identical channels, B1 = [1 1]", {base, base}, {1, 1}, {}, scaledRf(base, 2.0),
         1.0, 0.0},
        {"channel 2's tp and gradients unused", {base, ownTiming}, {1, 1}, {},
         scaledRf(base, 2.0), 1.0, 0.0},
        {"B1 = [1 -1] cancels the RF", {base, base}, {1, -1}, {}, scaledRf(base, 0.0), 1.0,
         1e-13},
        {"B1 = i turns the RF by +pi/2", {base}, {0}, {1}, phaseTurned(base, kPi / 2), 1.0,
         1e-13},
        {"real negative B1 is magnitude with phase pi", {base}, {-0.5}, {}, base, -0.5, 1e-13},
        {"two channels, complex B1", {base, other}, {b1.real(), b2.real()},
         {b1.imag(), b2.imag()}, summedRf({base, other}, {b1, b2}), 1.0, 1e-13},
        {"three channels, real B1 of both signs", {base, other, third}, {0.5, -1.5, 2.0}, {},
         summedRf({base, other, third}, {0.5, -1.5, 2.0}), 1.0, 1e-13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FinalM got = multiSim(withB1(variedSpins(), c.re, c.im), c.channels);
        const FinalM expected = realSim(withB1(variedSpins(), {c.referenceB1}, {}), c.reference);
        expectSameM(got.re, expected.re, c.tol);
    }
}

TEST(SimEnsembleMultiTx, QuadratureChannelsTipAlongTheirSum)
{
    // Two channels of 125*sqrt(2) Hz along x, seen with B1 = [1 i]: a 250 Hz
    // field along (1, 1)/sqrt(2) for 1 ms, a quarter turn that takes (0, 0, 1)
    // to (-1, 1, 0)/sqrt(2).
    Spin s;
    s.B1 = {1.0, 0.0};
    s.B1i = {0.0, 1.0};
    const Pulse half = constantPulse(1e-3, 10, 125.0 * std::sqrt(2.0));
    const FinalM got = multiSim({s}, {half, half});
    const double r = std::sqrt(0.5);
    expectSameM(got.re, {{-r, r, 0.0}}, 1e-14);
}

TEST(SimEnsembleMultiTx, OnlyTheRealPartOfMIsSimulated)
{
    std::vector<Spin> spins = withB1(variedSpins(), {1}, {});
    spins[1].Mi = {0.5, -0.6, 0.7};
    spins[3].Mi = {0.0, 0.0, 0.0};
    const Pulse pulse = shapedPulse(32);
    const FinalM got = multiSim(spins, {pulse});
    std::vector<Spin> realParts = spins;
    for (Spin& s : realParts)
        s.Mi.clear();
    expectSameM(got.re, realSim(realParts, pulse).re, 0.0);
    EXPECT_EQ(got.im[1], spins[1].Mi);
    EXPECT_EQ(got.im[3], spins[3].Mi);
    EXPECT_TRUE(got.im[0].empty());
}

TEST(SimEnsembleMultiTx, WithoutRelaxationTheLengthOfMStays)
{
    Spin s;
    s.r = {0.5, -1.0, 2.0};
    s.M = {0.6, 0.0, 0.8};
    s.cs = 25.0;
    s.B1 = {0.7, -0.2};
    s.B1i = {-0.4, 1.1};
    const Pulse base = shapedPulse(200);
    const FinalM got = multiSim({s}, {base, otherChannel(base)});
    ASSERT_EQ(got.re.size(), 1u);
    EXPECT_NEAR(length(got.re[0]), 1.0, 1e-13);  // a few ulp per rotation
    EXPECT_GT(std::fabs(got.re[0][2] - s.M[2]), 0.01);
}

TEST(SimEnsembleMultiTx, NoStepsOrNoSpinsReturnTheArgumentUnchanged)
{
    std::vector<Spin> spins = withB1(variedSpins(), {1, 0.5}, {0, 1});
    spins[1].Mi = {1, 2, 3};
    const standin::Array s = spinArray(spins);
    const Pulse empty = constantPulse(1e-3, 0, 0.0);
    const standin::Array noSteps = pulseArray({empty, empty});
    const standin::CallResult n0 =
        standin::call(mexFunction_SimEnsembleMultiTx, 1, {s.get(), noSteps.get()});
    ASSERT_TRUE(n0.ok()) << n0.message;
    EXPECT_TRUE(standin::deepEqual(n0.results[0], s.get()));

    const standin::Array none = spinArray({});
    const standin::Array pulses = pulseArray({shapedPulse(16), shapedPulse(16)});
    const standin::CallResult noSpins =
        standin::call(mexFunction_SimEnsembleMultiTx, 1, {none.get(), pulses.get()});
    ASSERT_TRUE(noSpins.ok()) << noSpins.message;
    EXPECT_TRUE(standin::deepEqual(noSpins.results[0], none.get()));
}

TEST(SimEnsembleMultiTx, RejectsMalformedCallsWithoutSideEffects)
{
    const std::vector<Spin> good = withB1(std::vector<Spin>(3), {1, 1}, {});
    const Pulse pulse = shapedPulse(8);
    const standin::Array spins = spinArray(good);
    const standin::Array p = pulseArray({pulse, pulse});
    const standin::Array number = standin::scalar(1.0);
    const standin::Array word = standin::text("spins");
    const standin::Array noChannels = pulseArray({});
    Pulse shortAmp = pulse, shortPhase = pulse, shortGz = pulse;
    shortAmp.RFamp.pop_back();
    shortPhase.RFphase.pop_back();
    shortGz.Gz.pop_back();
    const standin::Array channel2ShortAmp = pulseArray({pulse, shortAmp});
    const standin::Array channel2ShortPhase = pulseArray({pulse, shortPhase});
    const standin::Array channel1ShortGz = pulseArray({shortGz, pulse});
    const standin::Array fiveFields = pulseInOrder(pulse, {"tp", "RFamp", "RFphase", "Gx", "Gy"});
    const standin::Array int32Amp =
        withField(p.get(), 1, "RFamp", standin::zeros({1, 8}, mxINT32_CLASS));
    const standin::Array shortB1 = withField(spins.get(), 1, "B1", standin::scalar(1.0));
    const standin::Array shortComplexB1 =
        withField(spins.get(), 2, "B1", standin::complexArray({1, 1}, {1}, {1}));
    const standin::Array sevenFields = spinArray(good, spinFieldsWithout({"B0", "RS"}));

    const auto sim = [](const mxArray* s, const mxArray* q, int nlhs = 1) {
        return standin::call(mexFunction_SimEnsembleMultiTx, nlhs, {s, q});
    };
    const struct {
        const char* name;
        standin::CallResult out;
        const char* id;
    } cases[] = {
        {"one argument", standin::call(mexFunction_SimEnsembleMultiTx, 1, {spins.get()}),
         "SimEnsembleMultiTx:nargin"},
        {"two results", sim(spins.get(), p.get(), 2), "SimEnsembleMultiTx:nargout"},
        {"spins neither a struct nor a table", sim(word.get(), p.get()), "SimEnsembleMultiTx:notStruct"},
        {"pulses not a struct", sim(spins.get(), number.get()), "SimEnsembleMultiTx:notStruct"},
        {"empty pulse array", sim(spins.get(), noChannels.get()),
         "SimEnsembleMultiTx:emptyStruct"},
        {"channel 2's RFamp short", sim(spins.get(), channel2ShortAmp.get()),
         "SimEnsembleMultiTx:tooShort"},
        {"B1 with fewer values than channels", sim(shortB1.get(), p.get()),
         "SimEnsembleMultiTx:tooShort"},
        {"channel 2's RFphase short", sim(spins.get(), channel2ShortPhase.get()),
         "SimEnsembleMultiTx:tooShort"},
        {"channel 1's Gz short", sim(spins.get(), channel1ShortGz.get()),
         "SimEnsembleMultiTx:tooShort"},
        {"complex B1 with fewer values than channels", sim(shortComplexB1.get(), p.get()),
         "SimEnsembleMultiTx:tooShort"},
        {"pulse of five fields", sim(spins.get(), fiveFields.get()),
         "SimEnsembleMultiTx:tooFewFields"},
        {"spins of seven fields", sim(sevenFields.get(), p.get()),
         "SimEnsembleMultiTx:tooFewFields"},
        {"channel 2's RFamp of class int32", sim(spins.get(), int32Amp.get()),
         "SimEnsembleMultiTx:notDouble"},
        {"spins a table of one row", sim(number.get(), p.get()), "SimEnsembleMultiTx:tooShort"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRejected(c.out, c.id);
    }
    EXPECT_EQ(cases[4].out.message,
              "SimEnsembleMultiTx: argument 2 (pulses) is an empty struct array, one element "
              "per transmit channel is needed");
    EXPECT_EQ(cases[5].out.message,
              "SimEnsembleMultiTx: pulse 2: field 'RFamp' has 7 values, 8 are needed "
              "(one per step)");
    EXPECT_EQ(cases[6].out.message,
              "SimEnsembleMultiTx: spin 2: field 'B1' has 1 value, 2 are needed "
              "(one per transmit channel)");
}

TEST(SimEnsembleMultiTx, GainsOfAnyFiniteSizeGiveTheRotationOfTheirProduct)
{
    // A channel gain g*B1 with its RF scaled by 1/g acts as B1 on the plain
    // RF, also where g*B1 squares out of the double range. Gain 1e155 on
    // RFamp 1 is the same field (1e155 Hz along x) as gain 1 on RFamp 1e155,
    // so the two agree to the bit, and M keeps its length. Tolerance below:
    // the products round differently, a few ulp per step over 16 steps.
    const Pulse ones = constantPulse(1e-3, 4, 1.0);
    const Pulse huge = scaledRf(ones, 1e155);
    const FinalM unit = multiSim(withB1({Spin{}}, {1, 0}, {0, 0}), {huge, huge});
    const FinalM big = multiSim(withB1({Spin{}}, {1e155, 0}, {0, 0}), {ones, ones});
    ASSERT_EQ(big.re.size(), 1u);
    EXPECT_NEAR(length(big.re[0]), 1.0, 1e-12);
    expectSameM(big.re, unit.re, 0.0);

    const Pulse a = shapedPulse(16);
    const Pulse b = otherChannel(a);
    const std::vector<double> re{0.6, -0.3}, im{0.8, 0.5};
    const FinalM expected = multiSim(withB1(variedSpins(), re, im), {a, b});
    for (const double g : {1e155, 1e300, 1e-160, 1e-300}) {
        SCOPED_TRACE(g);
        const FinalM got =
            multiSim(withB1(variedSpins(), {re[0] * g, re[1] * g}, {im[0] * g, im[1] * g}),
                     {scaledRf(a, 1 / g), scaledRf(b, 1 / g)});
        expectSameM(got.re, expected.re, 1e-12);
    }
}
