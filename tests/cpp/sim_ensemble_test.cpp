// SimEnsemble through the stand-in host: the call as the host makes it.

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "fixtures.h"

// Checks one gateway function from end to end, with spins and a pulse built as host arrays and the
// returned struct array read back. Numeric tests compare the final magnetisation with closed forms
// or with a second spin in the same call. The rejection tests compare error ids and message texts.
// Input arrays stay in named owners because the call takes plain pointers to them. Results are
// read only after the call is known to have succeeded.
STANDIN_GATEWAY(SimEnsemble);

using namespace fixtures;

namespace {

standin::CallResult simulate(const mxArray* spins, const mxArray* pulse, int nlhs = 1)
{
    return standin::call(mexFunction_SimEnsemble, nlhs, {spins, pulse});
}

// The index i counts from 0. A failed call leaves no results, so callers assert out.ok() before
// they come here.
std::vector<double> finalM(const standin::CallResult& out, mwIndex i)
{
    return fieldValues(out.results[0], i, "M");
}

}  // namespace

TEST(SimEnsemble, HardPulseTipsEverySpinAndKeepsTheArgument)
{
    // 250 Hz for 1 ms about x: (0,0,1) -> (0,1,0); B1 = 0.5 gives 45 degrees,
    // B1 = -1 tips the other way.
    Spin full, half, reversed;
    half.B1 = {0.5};
    reversed.B1 = {-1.0};
    const standin::Array spins = spinArray({full, half, reversed});
    // Ten steps of 0.1 ms at 250 Hz turn 9 degrees each, 90 in total at B1 = 1.
    const standin::Array pulse = pulseStruct(constantPulse(1e-3, 10, 250.0));
    const standin::CallResult out = simulate(spins.get(), pulse.get());
    ASSERT_TRUE(out.ok()) << out.id << " " << out.message;
    const double r = std::sqrt(0.5);
    const std::vector<std::vector<double>> expected{{0, 1, 0}, {0, r, r}, {0, -1, 0}};
    for (mwIndex i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(finalM(out, i)[c], expected[i][c], 1e-14) << "spin " << i + 1;
}

TEST(SimEnsemble, NoStepsOrNoSpinsReturnTheArgumentUnchanged)
{
    Spin s;
    s.M = {0.1, 0.2, 0.3};
    s.Mi = {1, 2, 3};
    s.T2 = 1e-3;
    const standin::Array spins = spinArray({s, s});
    expectNoWorkReturnsSpins(mexFunction_SimEnsemble, spins.get());
}

TEST(SimEnsemble, ComplexFieldsActThroughTheirRealParts)
{
    // A complex M: the real parts are simulated, the imaginary parts come back
    // as they were. A complex B1 scales by its real part alone.
    Spin real, complex;
    real.M = complex.M = {0.3, -0.2, 0.9};
    complex.Mi = {0.5, 0.6, 0.7};
    real.B1 = complex.B1 = {0.8};
    // Scaling by the magnitude of B1 would give sqrt(0.8^2 + 0.4^2), about 0.894 instead of 0.8,
    // and the two spins would end apart.
    complex.B1i = {0.4};
    real.cs = complex.cs = 30.0;
    real.T1 = complex.T1 = 0.5;
    real.T2 = complex.T2 = 0.05;
    real.r = complex.r = {1.0, -2.0, 0.5};
    const standin::Array spins = spinArray({real, complex});
    const standin::Array pulse = pulseStruct(shapedPulse(64));
    const standin::CallResult out = simulate(spins.get(), pulse.get());
    ASSERT_TRUE(out.ok()) << out.message;
    // Exact equality is fair here: the spins differ only in imaginary parts, so their real
    // arithmetic is the same.
    EXPECT_EQ(finalM(out, 0), finalM(out, 1));
    EXPECT_EQ(fieldImag(out.results[0], 1, "M"), complex.Mi);
    // Without this, a call that merely handed back its input would pass both checks above.
    EXPECT_NE(finalM(out, 0), real.M);
}

TEST(SimEnsemble, ZeroFieldStepOnlyRelaxes)
{
    Spin s;
    s.M = {1, 0, 0};
    s.T1 = 0.01;
    s.T2 = 0.002;
    s.M0 = 2.0;
    const standin::Array spins = spinArray({s});
    const standin::Array pulse = pulseStruct(constantPulse(1e-3, 1, 0.0));
    const standin::CallResult out = simulate(spins.get(), pulse.get());
    ASSERT_TRUE(out.ok()) << out.message;
    // Compared to the bit, so the expected values keep this exact form and order of operations. Mx
    // = exp(-0.5), about 0.607; Mz recovers from 0 towards M0 = 2 and reaches 2 - 2*exp(-0.1),
    // about 0.190.
    EXPECT_EQ(finalM(out, 0), (std::vector<double>{std::exp(-(1e-3 / 0.002)), 0.0,
                                                   (0.0 - 2.0) * std::exp(-(1e-3 / 0.01)) + 2.0}));
}

TEST(SimEnsemble, RejectsMalformedCallsWithoutSideEffects)
{
    const auto plain = [](const mxArray* s, const mxArray* p) { return simulate(s, p); };
    const auto noChange = [](std::vector<Spin>&, Pulse&) {};
    // A 1 x 1 double serves two cases: as spins it is a table with too few rows, as a pulse it is
    // not a struct.
    const standin::Array number = standin::scalar(1.0);
    const standin::Array word = standin::text("spins");
    const standin::Array emptyPulse = pulseArray({});
    // Each row pairs an edit of the spins and pulse with the way to call, then the expected id.
    // Some lambdas hold references to the arrays above, which must therefore outlive
    // expectAllRejected. Edits index up to s[3], so at least four spins are needed.
    const std::vector<BadSpinCall> cases = {
        {"one argument", noChange,
         [](const mxArray* s, const mxArray*) {
             // Calls the host directly because simulate() passes two arguments every time.
             return standin::call(mexFunction_SimEnsemble, 1, {s});
         },
         "SimEnsemble:nargin"},
        {"two results", noChange, [](const mxArray* s, const mxArray* p) { return simulate(s, p, 2); },
         "SimEnsemble:nargout"},
        {"spins neither a struct nor a table", noChange,
         [&](const mxArray*, const mxArray* p) { return simulate(word.get(), p); },
         "SimEnsemble:notStruct"},
        {"spins a table of one row", noChange,
         [&](const mxArray*, const mxArray* p) { return simulate(number.get(), p); },
         "SimEnsemble:tooShort"},
        {"pulse not a struct", noChange,
         [&](const mxArray* s, const mxArray*) { return simulate(s, number.get()); },
         "SimEnsemble:notStruct"},
        {"empty pulse array", noChange,
         [&](const mxArray* s, const mxArray*) { return simulate(s, emptyPulse.get()); },
         "SimEnsemble:emptyStruct"},
        {"M of two values", [](std::vector<Spin>& s, Pulse&) { s[3].M = {1, 0}; }, plain,
         "SimEnsemble:tooShort"},
        {"r empty", [](std::vector<Spin>& s, Pulse&) { s[0].r = {}; }, plain,
         "SimEnsemble:tooShort"},
        {"T1 empty", [](std::vector<Spin>& s, Pulse&) { s[1].B1 = {}; }, plain,
         "SimEnsemble:tooShort"},
        {"RFphase short", [](std::vector<Spin>&, Pulse& p) { p.RFphase.pop_back(); }, plain,
         "SimEnsemble:tooShort"},
        {"Gz short", [](std::vector<Spin>&, Pulse& p) { p.Gz = {1.0}; }, plain,
         "SimEnsemble:tooShort"},
        {"tp empty", [](std::vector<Spin>&, Pulse&) {},
         [](const mxArray* s, const mxArray* p) {
             const standin::Array bad = withField(p, 0, "tp", standin::zeros({0, 0}));
             return simulate(s, bad.get());
         },
         "SimEnsemble:tooShort"},
        {"r of class int32", noChange,
         [](const mxArray* s, const mxArray* p) {
             // Three values are the right count for r, so the class alone is at fault.
             const standin::Array bad = withField(s, 2, "r", standin::zeros({1, 3}, mxINT32_CLASS));
             return simulate(bad.get(), p);
         },
         "SimEnsemble:notDouble"},
    };
    expectAllRejected(cases);
}

TEST(SimEnsemble, MessagesNameTheArgumentElementAndField)
{
    std::vector<Spin> spins(4);
    // Index 3 here is spin 4 in the message, since the host counts from 1.
    spins[3].M = {1, 0};
    const standin::Array s = spinArray(spins);
    const standin::Array p = pulseStruct(shapedPulse(8));
    EXPECT_EQ(simulate(s.get(), p.get()).message,
              "SimEnsemble: spin 4: field 'M' has 2 values, 3 are needed");

    // By position: a struct of seven fields cannot supply B0.
    const std::vector<std::string> seven{"r", "M", "cs", "T1", "T2", "M0", "B1"};
    // B0 stands eighth in the order, so a struct that ends at B1 is one field short.
    const standin::Array short7 = spinArray({Spin{}}, seven);
    const standin::CallResult out = simulate(short7.get(), p.get());
    EXPECT_EQ(out.id, "SimEnsemble:tooFewFields");
    EXPECT_EQ(out.message,
              "SimEnsemble: argument 1 (spins) has 7 fields, 8 are needed, in this order: "
              "r, M, cs, T1, T2, M0, B1, B0");
}
