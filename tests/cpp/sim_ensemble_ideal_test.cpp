// SimEnsembleIdeal through the stand-in host: the RF exactly as the pulse
// gives it, which SimEnsemble and SimEnsembleComplex give with B1 = 1.

#include <vector>

#include <gtest/gtest.h>

#include "ensemble_test_support.h"

// Runs the ideal-transmitter gateway on spins with mixed B1 values and compares the final M with
// that of the two other gateways given B1 = 1. The tests describe spins and pulses as plain C++
// values, and shared helpers carry them through the gateways and give back the real and imaginary
// parts of M. Because the B1 values differ from spin to spin, a simulator that used them would not
// match its references. Further tests cover field lookup, the imaginary part of M, calls with
// nothing to simulate, and rejected calls.
STANDIN_GATEWAY(SimEnsemble);
STANDIN_GATEWAY(SimEnsembleComplex);
STANDIN_GATEWAY(SimEnsembleIdeal);

using namespace fixtures;

namespace {

FinalM idealSim(const std::vector<Spin>& spins, const Pulse& pulse)
{
    return runGateway(mexFunction_SimEnsembleIdeal, spins, pulse);
}

// Spins of every kind of B1, which the ideal transmitter must not see.
std::vector<Spin> spinsOfAnyB1()
{
    // The four cases are a real scale, a negative one, a complex B1 of two values and an empty
    // one. SimEnsembleComplex rejects an empty B1 as too short, so spin 3 also shows that the
    // length of the field is not checked here.
    std::vector<Spin> spins = variedSpins();
    spins[0].B1 = {0.3};
    spins[1].B1 = {-2.0};
    spins[2].B1 = {0.0, 1.0};
    spins[2].B1i = {1.0, 0.5};
    spins[3].B1 = {};
    return spins;
}

std::vector<Spin> withUnitB1(std::vector<Spin> spins)
{
    // Works on a copy, so the caller's spins keep their mixed B1. The imaginary part is cleared
    // too, since spin 2 would otherwise carry two imaginary values beside one real value.
    for (Spin& s : spins) {
        s.B1 = {1.0};
        s.B1i.clear();
    }
    return spins;
}

}  // namespace

TEST(SimEnsembleIdeal, IsTheOtherSimulatorsWithUnitB1)
{
    // Scaling by 1 leaves the RF bit for bit, so all three agree exactly.
    const std::vector<Spin> spins = spinsOfAnyB1();
    // Covers a pulse of 64 steps and one of a single step, the shortest that still does work.
    for (const Pulse& pulse : {shapedPulse(64), constantPulse(1e-3, 1, 180.0, 0.4, 20.0)}) {
        const FinalM got = idealSim(spins, pulse);
        expectSameM(got.re, runGateway(mexFunction_SimEnsemble, withUnitB1(spins), pulse).re,
                    0.0);
        expectSameM(got.re,
                    runGateway(mexFunction_SimEnsembleComplex, withUnitB1(spins), pulse).re, 0.0);
    }
}

TEST(SimEnsembleIdeal, NeedsNoB1AndFindsFieldsInAnyOrder)
{
    const std::vector<Spin> spins = spinsOfAnyB1();
    const Pulse pulse = shapedPulse(32);
    const FinalM expected = idealSim(spins, pulse);
    // The list leaves out RS as well as B1, so the gateway must run without either. Both structs
    // are given in an unusual order, and reading fields by position would pick up wrong values.
    const standin::Array noB1 = spinArray(spins, {"B0", "M0", "T2", "T1", "cs", "M", "r"});
    const standin::Array pulseShuffled =
        pulseInOrder(pulse, {"Gy", "Gz", "RFamp", "Gx", "tp", "RFphase"});
    const FinalM got = runGateway(mexFunction_SimEnsembleIdeal, noB1.get(), pulseShuffled.get());
    expectSameM(got.re, expected.re, 0.0);
}

TEST(SimEnsembleIdeal, OnlyTheRealPartOfMIsSimulated)
{
    std::vector<Spin> spins = spinsOfAnyB1();
    spins[2].Mi = {0.5, -0.6, 0.7};
    const Pulse pulse = shapedPulse(32);
    const FinalM got = idealSim(spins, pulse);
    std::vector<Spin> realParts = spins;
    // The reference run drops the imaginary part, so an equal real part shows that it had no
    // influence.
    realParts[2].Mi.clear();
    expectSameM(got.re, idealSim(realParts, pulse).re, 0.0);
    // The imaginary part comes back exactly as given, neither rotated nor relaxed, unlike in
    // SimEnsembleComplex, which carries it through the steps.
    EXPECT_EQ(got.im[2], spins[2].Mi);
}

TEST(SimEnsembleIdeal, NoStepsOrNoSpinsReturnTheArgumentUnchanged)
{
    std::vector<Spin> spins = spinsOfAnyB1();
    // Gives one spin a complex M, so that losing its imaginary part would count as a change to the
    // argument.
    spins[1].Mi = {1, 2, 3};
    const standin::Array s = spinArray(spins);
    expectNoWorkReturnsSpins(mexFunction_SimEnsembleIdeal, s.get());
}

TEST(SimEnsembleIdeal, RejectsMalformedCallsWithoutSideEffects)
{
    const std::vector<Spin> good(3);
    const Pulse pulse = shapedPulse(8);
    const standin::Array spins = spinArray(good);
    const standin::Array p = pulseStruct(pulse);
    const standin::Array number = standin::scalar(1.0);
    const standin::Array word = standin::text("spins");
    const standin::Array emptyPulse = pulseArray({});
    const standin::Array noCs = spinArray(good, spinFieldsWithout({"cs"}));
    const standin::Array noRFphase =
        pulseInOrder(pulse, {"tp", "RFamp", "Gx", "Gy", "Gz"});
    // withField counts spins from 0, so the short r sits in the last of three spins, and a check
    // of the first spin alone would miss it.
    const standin::Array shortR = withField(spins.get(), 2, "r", standin::row({1, 2}));
    Pulse shortGx = pulse;
    // Leaves 7 gradient values for 8 steps.
    shortGx.Gx.pop_back();
    const standin::Array shortGxP = pulseStruct(shortGx);
    // The size is right and only the class is wrong, so notDouble is the one error this array can
    // raise.
    const standin::Array singleT2 =
        withField(spins.get(), 0, "T2", standin::zeros({1, 1}, mxSINGLE_CLASS));

    const auto sim = [](const mxArray* s, const mxArray* q, int nlhs = 1) {
        return standin::call(mexFunction_SimEnsembleIdeal, nlhs, {s, q});
    };
    // The calls run while this table is being built, and the loop below only inspects the stored
    // results. Each row has one defect, so its id is unambiguous. The same scalar gives notStruct
    // as a pulse but tooShort as spins, where a numeric array is read as a table.
    const struct {
        const char* name;
        standin::CallResult out;
        const char* id;
    } cases[] = {
        {"three arguments",
         standin::call(mexFunction_SimEnsembleIdeal, 1, {spins.get(), p.get(), p.get()}),
         "SimEnsembleIdeal:nargin"},
        {"two results", sim(spins.get(), p.get(), 2), "SimEnsembleIdeal:nargout"},
        {"spins neither a struct nor a table", sim(word.get(), p.get()), "SimEnsembleIdeal:notStruct"},
        {"pulse not a struct", sim(spins.get(), number.get()), "SimEnsembleIdeal:notStruct"},
        {"empty pulse array", sim(spins.get(), emptyPulse.get()), "SimEnsembleIdeal:emptyStruct"},
        {"no cs field", sim(noCs.get(), p.get()), "SimEnsembleIdeal:missingField"},
        {"no RFphase field", sim(spins.get(), noRFphase.get()), "SimEnsembleIdeal:missingField"},
        {"r of two values", sim(shortR.get(), p.get()), "SimEnsembleIdeal:tooShort"},
        {"Gx short", sim(spins.get(), shortGxP.get()), "SimEnsembleIdeal:tooShort"},
        {"T2 of class single", sim(singleT2.get(), p.get()), "SimEnsembleIdeal:notDouble"},
        {"spins a table of one row", sim(number.get(), p.get()), "SimEnsembleIdeal:tooShort"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRejected(c.out, c.id);
    }
    // Index 6 is the row without RFphase, so a row inserted above it shifts this check. The
    // message counts arguments from 1.
    EXPECT_EQ(cases[6].out.message, "SimEnsembleIdeal: argument 2 (pulse) has no field 'RFphase'");
}
