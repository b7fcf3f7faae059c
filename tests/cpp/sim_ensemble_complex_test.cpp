// SimEnsembleComplex through the stand-in host, checked against SimEnsemble:
// a complex B1 = a*exp(i*phi) is the real scale a on the RF turned by phi, and
// a complex M is two magnetisations carried through the same steps.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ensemble_test_support.h"

STANDIN_GATEWAY(SimEnsemble);
STANDIN_GATEWAY(SimEnsembleComplex);

using namespace fixtures;

namespace {

constexpr double kPi = 3.141592653589793;

FinalM complexSim(const std::vector<Spin>& spins, const Pulse& pulse)
{
    return runGateway(mexFunction_SimEnsembleComplex, spins, pulse);
}

FinalM realSim(const std::vector<Spin>& spins, const Pulse& pulse)
{
    return runGateway(mexFunction_SimEnsemble, spins, pulse);
}

std::vector<Spin> withB1(std::vector<Spin> spins, double re, std::vector<double> im)
{
    for (Spin& s : spins) {
        s.B1 = {re};
        s.B1i = im;
    }
    return spins;
}

}  // namespace

TEST(SimEnsembleComplex, SensitivityScalesAndTurnsTheRf)
{
    // Each row: the B1 given to this simulator, and the real scale and the RF
    // phase advance under which SimEnsemble must give the same spins.
    // Tolerance: where the phase is not 0 the two form the same field by
    // different roundings (a turn of the Cartesian RF here, RFamp*cos(phase +
    // phi) there), a few ulp per step, which over 64 steps of order-one
    // rotations stays near 1e-15. Where it is 0 the arithmetic is the same.
    struct Case {
        const char* name;
        double re;
        std::vector<double> im;  // empty: a real B1
        double scale, advance, tol;
    };
    const double a = 0.6, phi = 1.1;
    const Case cases[] = {
        {"real B1", 0.8, {}, 0.8, 0.0, 0.0},
        {"real negative B1 keeps its sign", -0.7, {}, -0.7, 0.0, 0.0},
        {"B1 = 0", 0.0, {}, 0.0, 0.0, 0.0},
        {"complex B1 on the positive real axis", 0.8, {0.0}, 0.8, 0.0, 0.0},
        {"complex B1 of phase pi", -0.7, {0.0}, 0.7, kPi, 1e-13},
        {"complex B1 of phase pi is the real negative B1", -0.7, {0.0}, -0.7, 0.0, 1e-13},
        {"B1 = i, a quarter turn", 0.0, {1.0}, 1.0, kPi / 2, 1e-13},
        {"B1 = -i", 0.0, {-1.0}, 1.0, -kPi / 2, 1e-13},
        {"B1 = 0.6 exp(1.1 i)", a * std::cos(phi), {a * std::sin(phi)}, a, phi, 1e-13},
        {"B1 = 1.3 exp(-2.5 i)", 1.3 * std::cos(-2.5), {1.3 * std::sin(-2.5)}, 1.3, -2.5, 1e-13},
    };
    const Pulse pulse = shapedPulse(64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FinalM got = complexSim(withB1(variedSpins(), c.re, c.im), pulse);
        const FinalM expected =
            realSim(withB1(variedSpins(), c.scale, {}), phaseTurned(pulse, c.advance));
        expectSameM(got.re, expected.re, c.tol);
    }
}

TEST(SimEnsembleComplex, QuarterTurnOfAHardPulseTipsZIntoMinusX)
{
    // 250 Hz for 1 ms along x is a quarter turn; B1 = i puts the field along
    // +y, and a quarter turn about +y takes (0, 0, 1) to (-1, 0, 0).
    Spin s;
    s.B1 = {0.0};
    s.B1i = {1.0};
    const FinalM got = complexSim({s}, constantPulse(1e-3, 10, 250.0));
    expectSameM(got.re, {{-1.0, 0.0, 0.0}}, 1e-14);
}

TEST(SimEnsembleComplex, ComplexMIsTwoVectorsUnderTheSameSteps)
{
    // Real and complex M in one array. Each vector of a complex M must end
    // where SimEnsemble takes a real M that starts as that vector, bit for
    // bit: the same rotation and the same E1, E2, M0 act on both.
    std::vector<Spin> spins = withB1(variedSpins(), 0.9, {});
    spins[1].Mi = {0.0, 0.0, 0.0};  // recovers toward M0 under T1 = 0.5 s
    spins[2].Mi = {0.3, -0.5, 0.2};
    spins[3].Mi = {-0.1, 0.0, 0.7};
    const Pulse pulse = shapedPulse(64);
    const FinalM got = complexSim(spins, pulse);
    ASSERT_EQ(got.re.size(), spins.size());

    std::vector<Spin> realParts = spins, imagParts = spins;
    for (std::size_t i = 0; i < spins.size(); ++i) {
        realParts[i].Mi.clear();
        imagParts[i].M = spins[i].Mi.empty() ? spins[i].M : spins[i].Mi;
        imagParts[i].Mi.clear();
    }
    const FinalM re = realSim(realParts, pulse);
    const FinalM im = realSim(imagParts, pulse);
    expectSameM(got.re, re.re, 0.0);
    EXPECT_TRUE(got.im[0].empty());  // a real M stays real
    for (std::size_t i = 1; i < spins.size(); ++i)
        expectSameM({got.im[i]}, {im.re[i]}, 0.0);
    EXPECT_GT(got.im[1][2], 0.0);  // the imaginary z part left 0 toward M0
}

TEST(SimEnsembleComplex, WithoutRelaxationBothVectorsKeepTheirLength)
{
    Spin s;
    s.r = {0.5, -1.0, 2.0};
    s.M = {0.6, 0.0, 0.8};
    s.Mi = {0.0, -0.3, 0.4};
    s.B1 = {0.7};
    s.B1i = {-0.4};
    s.cs = 25.0;
    const FinalM got = complexSim({s}, shapedPulse(200));
    ASSERT_EQ(got.re.size(), 1u);
    // Each step is an exact rotation to within a few ulp of the length.
    EXPECT_NEAR(length(got.re[0]), 1.0, 1e-13);
    EXPECT_NEAR(length(got.im[0]), 0.5, 1e-13);
    EXPECT_GT(std::fabs(got.re[0][0] - s.M[0]), 0.01);  // and it did turn
}

TEST(SimEnsembleComplex, FieldsAreFoundByNameInAnyOrder)
{
    std::vector<Spin> spins = withB1(variedSpins(), 0.3, {0.8});
    spins[2].Mi = {0.1, 0.2, 0.3};
    const Pulse pulse = shapedPulse(32);
    const standin::Array shuffled = spinArray(
        spins, {"RS", "B0", "B1", "extra", "M0", "T2", "T1", "cs", "M", "r"});
    const standin::Array pulseShuffled =
        pulseInOrder(pulse, {"Gz", "RFphase", "tp", "Gx", "RFamp", "Gy"});
    const FinalM got =
        runGateway(mexFunction_SimEnsembleComplex, shuffled.get(), pulseShuffled.get());
    const FinalM expected = complexSim(spins, pulse);
    expectSameM(got.re, expected.re, 0.0);
    expectSameM({got.im[2]}, {expected.im[2]}, 0.0);
}

TEST(SimEnsembleComplex, NoStepsOrNoSpinsReturnTheArgumentUnchanged)
{
    std::vector<Spin> spins = withB1(variedSpins(), 0.0, {1.0});
    spins[1].Mi = {1, 2, 3};
    const standin::Array s = spinArray(spins);
    expectNoWorkReturnsSpins(mexFunction_SimEnsembleComplex, s.get());
}

TEST(SimEnsembleComplex, RejectsMalformedCallsWithoutSideEffects)
{
    const std::vector<Spin> good(3);
    const Pulse pulse = shapedPulse(8);
    const standin::Array spins = spinArray(good);
    const standin::Array p = pulseStruct(pulse);
    const standin::Array number = standin::scalar(1.0);
    const standin::Array word = standin::text("spins");
    const standin::Array emptyPulse = pulseArray({});
    const standin::Array noB1 = spinArray(good, spinFieldsWithout({"B1"}));
    const standin::Array noB0 = spinArray(good, spinFieldsWithout({"B0"}));
    const standin::Array noGz = pulseInOrder(pulse, {"tp", "RFamp", "RFphase", "Gx", "Gy"});
    const standin::Array emptyB1 = withField(spins.get(), 1, "B1", standin::zeros({0, 0}));
    const standin::Array shortM = withField(spins.get(), 2, "M", standin::row({1, 0}));
    const standin::Array int32B1 =
        withField(spins.get(), 0, "B1", standin::zeros({1, 1}, mxINT32_CLASS));
    const standin::Array complexShortM = withField(
        spins.get(), 1, "M", standin::complexArray({1, 2}, {1, 0}, {0, 1}));
    Pulse shortPhase = pulse;
    shortPhase.RFphase.pop_back();
    const standin::Array shortPhaseP = pulseStruct(shortPhase);

    const auto sim = [](const mxArray* s, const mxArray* q, int nlhs = 1) {
        return standin::call(mexFunction_SimEnsembleComplex, nlhs, {s, q});
    };
    const struct {
        const char* name;
        standin::CallResult out;
        const char* id;
    } cases[] = {
        {"one argument", standin::call(mexFunction_SimEnsembleComplex, 1, {spins.get()}),
         "SimEnsembleComplex:nargin"},
        {"two results", sim(spins.get(), p.get(), 2), "SimEnsembleComplex:nargout"},
        {"spins neither a struct nor a table", sim(word.get(), p.get()), "SimEnsembleComplex:notStruct"},
        {"pulse not a struct", sim(spins.get(), number.get()), "SimEnsembleComplex:notStruct"},
        {"empty pulse array", sim(spins.get(), emptyPulse.get()),
         "SimEnsembleComplex:emptyStruct"},
        {"no B1 field", sim(noB1.get(), p.get()), "SimEnsembleComplex:missingField"},
        {"no B0 field", sim(noB0.get(), p.get()), "SimEnsembleComplex:missingField"},
        {"no Gz field", sim(spins.get(), noGz.get()), "SimEnsembleComplex:missingField"},
        {"B1 empty", sim(emptyB1.get(), p.get()), "SimEnsembleComplex:tooShort"},
        {"M of two values", sim(shortM.get(), p.get()), "SimEnsembleComplex:tooShort"},
        {"complex M of two values", sim(complexShortM.get(), p.get()),
         "SimEnsembleComplex:tooShort"},
        {"RFphase short", sim(spins.get(), shortPhaseP.get()), "SimEnsembleComplex:tooShort"},
        {"B1 of class int32", sim(int32B1.get(), p.get()), "SimEnsembleComplex:notDouble"},
        {"spins a table of one row", sim(number.get(), p.get()), "SimEnsembleComplex:tooShort"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRejected(c.out, c.id);
    }
    EXPECT_EQ(cases[5].out.message, "SimEnsembleComplex: argument 1 (spins) has no field 'B1'");
    EXPECT_EQ(cases[8].out.message,
              "SimEnsembleComplex: spin 2: field 'B1' has 0 values, 1 is needed");
}

TEST(SimEnsembleComplex, GainsOfAnyFiniteSizeGiveTheRotationOfTheirProduct)
{
    // |B1| beyond 1.3e154 (or below 1.5e-154) squares out of the double
    // range; a B1 of g*(0.6 + 0.8i) with RFamp scaled by 1/g must still act
    // as B1 = 0.6 + 0.8i on the plain RFamp. Tolerance: the two products
    // round differently, a few ulp in each of 16 steps.
    const Pulse plain = shapedPulse(16);
    const FinalM expected = complexSim(withB1(variedSpins(), 0.6, {0.8}), plain);
    for (const double g : {1e155, 1e300, 1e-160, 1e-300}) {
        SCOPED_TRACE(g);
        Pulse scaled = plain;
        for (double& amp : scaled.RFamp)
            amp /= g;
        const FinalM got = complexSim(withB1(variedSpins(), 0.6 * g, {0.8 * g}), scaled);
        expectSameM(got.re, expected.re, 1e-12);
    }
}
