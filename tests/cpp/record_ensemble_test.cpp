// RecordEnsemble through the stand-in host: closed forms of the recorded
// signal, SimEnsemble as an independent check of the spins and the signal,
// and malformed calls.

#include <cfloat>
#include <cmath>
#include <complex>
#include <functional>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "signal_rows.h"

STANDIN_GATEWAY(RecordEnsemble);
STANDIN_GATEWAY(SimEnsemble);

using namespace fixtures;

namespace {

using Complex = std::complex<double>;

standin::CallResult record(const mxArray* spins, const mxArray* pulse, int nlhs = 2)
{
    return standin::call(mexFunction_RecordEnsemble, nlhs, {spins, pulse});
}

}  // namespace

struct ClosedForm {
    const char* name;
    Spin spin;
    double gx;           // Gx of every step
    double f;            // the spin's offset: cs + x*gx + B0
    Complex start;       // RS*(Mx + i*My) of the initial M, Mx and My complex
};

TEST(RecordEnsemble, OneSpinPrecessesAsTheClosedForm)
{
    // Zero RF: element k = start * exp(-i*2*pi*f*k*dt) * exp(-k*dt/T2), the
    // value BEFORE step k, so element 0 is the initial magnetisation and the
    // decay of step k shows only from element k + 1.
    const double tp = 2e-3;
    const int N = 50;
    const double dt = tp / N;
    const auto spin = [](double cs, double B0, double T2, double RS, double x = 0.0) {
        Spin s;
        s.M = {1, 0, 0};
        s.cs = cs;
        s.B0 = B0;
        s.T2 = T2;
        s.T1 = 0.01;  // no effect on the transverse signal
        s.RS = RS;
        s.r = {x, 0, 0};
        return s;
    };
    Spin complexM = spin(40.0, 0.0, kInf, 1.5);
    complexM.M = {0.3, -0.2, 0.5};
    complexM.Mi = {0.6, 0.1, -0.4};
    const ClosedForm cases[] = {
        {"offset from cs", spin(120.0, 0.0, kInf, 1.0), 0.0, 120.0, {1, 0}},
        {"offset from B0", spin(0.0, -75.0, kInf, 1.0), 0.0, -75.0, {1, 0}},
        {"offset from a gradient", spin(10.0, 5.0, kInf, 1.0, 2.0), 30.0, 75.0, {1, 0}},
        {"T2 decay", spin(120.0, 0.0, 1e-3, 1.0), 0.0, 120.0, {1, 0}},
        {"RS weight", spin(-60.0, 0.0, 5e-3, -2.5), 0.0, -60.0, {-2.5, 0}},
        {"RS = 0 adds nothing", spin(80.0, 0.0, kInf, 0.0), 0.0, 80.0, {0, 0}},
        // RS*((0.3 + 0.6i) + i*(-0.2 + 0.1i)), RS = 1.5, term by term.
        {"complex M", complexM, 0.0, 40.0, {1.5 * 0.3 - 1.5 * 0.1, 1.5 * -0.2 + 1.5 * 0.6}},
    };
    for (const ClosedForm& c : cases) {
        SCOPED_TRACE(c.name);
        const standin::Array spins = spinArray({c.spin});
        const standin::Array pulse = pulseStruct(constantPulse(tp, N, 0.0, 0.0, c.gx));
        const standin::CallResult out = record(spins.get(), pulse.get());
        ASSERT_TRUE(out.ok()) << out.id << " " << out.message;
        expectComplexRow(out.results[1], N);
        const std::vector<Complex> s = signalOf(out);
        for (int k = 0; k < N; ++k) {
            const Complex expected = c.start * std::exp(Complex(-k * dt / c.spin.T2,
                                                                -kTwoPi * c.f * k * dt));
            // k rotations of rounding each, about 1e-16 per step.
            EXPECT_NEAR(s[k].real(), expected.real(), 1e-13) << "k = " << k;
            EXPECT_NEAR(s[k].imag(), expected.imag(), 1e-13) << "k = " << k;
        }
        EXPECT_EQ(s[0], c.start);  // element 0 is the initial M, unrounded
    }
}

TEST(RecordEnsemble, ComplexMKeepsItsImaginaryPartsTurningAndRelaxing)
{
    // Zero field: only relaxation acts. The imaginary z part relaxes toward
    // M0 as the real one does; both transverse parts decay by E2.
    Spin s;
    s.M = {0.4, 0.2, 0.1};
    s.Mi = {-0.3, 0.5, 0.8};
    s.T1 = 4e-3;
    s.T2 = 2e-3;
    s.M0 = 1.5;
    const standin::Array spins = spinArray({s});
    const int N = 4;
    const standin::Array pulse = pulseStruct(constantPulse(1e-3, N, 0.0));
    const standin::CallResult out = record(spins.get(), pulse.get());
    ASSERT_TRUE(out.ok()) << out.message;
    const double dt = 1e-3 / N, E1 = std::exp(-(dt / s.T1)), E2 = std::exp(-(dt / s.T2));
    const double E1N = std::pow(E1, N), E2N = std::pow(E2, N);
    const std::vector<double> re = fieldValues(out.results[0], 0, "M");
    const std::vector<double> im = fieldImag(out.results[0], 0, "M");
    ASSERT_EQ(im.size(), 3u);
    const double tol = 1e-15;  // a few roundings of values below 2
    EXPECT_NEAR(re[0], 0.4 * E2N, tol);
    EXPECT_NEAR(re[1], 0.2 * E2N, tol);
    EXPECT_NEAR(re[2], s.M0 + (0.1 - s.M0) * E1N, tol);
    EXPECT_NEAR(im[0], -0.3 * E2N, tol);
    EXPECT_NEAR(im[1], 0.5 * E2N, tol);
    EXPECT_NEAR(im[2], s.M0 + (0.8 - s.M0) * E1N, tol);
}

TEST(RecordEnsemble, NoStepsOrNoSpins)
{
    Spin s;
    s.M = {0.1, 0.2, 0.3};
    s.Mi = {1, 2, 3};
    const standin::Array spins = spinArray({s, s});
    const standin::Array noSteps = pulseStruct(constantPulse(1e-3, 0, 0.0));
    const standin::CallResult n0 = record(spins.get(), noSteps.get());
    ASSERT_TRUE(n0.ok()) << n0.message;
    EXPECT_TRUE(standin::deepEqual(n0.results[0], spins.get()));
    expectComplexRow(n0.results[1], 0);

    const standin::Array none = spinArray({});
    const standin::Array pulse = pulseStruct(shapedPulse(16));
    const standin::CallResult empty = record(none.get(), pulse.get());
    ASSERT_TRUE(empty.ok()) << empty.message;
    EXPECT_TRUE(standin::deepEqual(empty.results[0], none.get()));
    expectComplexRow(empty.results[1], 16);
    EXPECT_EQ(signalOf(empty), std::vector<Complex>(16, Complex(0, 0)));
}

namespace {

// A varied ensemble: positions, offsets, relaxation, B1 (one complex) and RS.
std::vector<Spin> variedSpins()
{
    std::vector<Spin> spins(6);
    for (std::size_t i = 0; i < spins.size(); ++i) {
        Spin& s = spins[i];
        const double u = static_cast<double>(i);
        s.r = {0.4 * u - 1.0, 0.2 - 0.1 * u, 0.3 * u};
        s.M = {0.1 * u, 0.5 - 0.2 * u, 1.0 - 0.1 * u};
        s.cs = 15.0 * u - 30.0;
        s.T1 = i == 2 ? kInf : 0.01 + 0.005 * u;
        s.T2 = i == 4 ? kInf : 0.003 + 0.001 * u;
        s.M0 = 1.0 + 0.1 * u;
        s.B1 = {0.6 + 0.15 * u};
        s.B0 = 4.0 - 2.0 * u;
        s.RS = 1.0 - 0.3 * u;
    }
    spins[3].B1i = {0.7};
    return spins;
}

}  // namespace

TEST(RecordEnsemble, AgreesWithSimEnsembleToTheBit)
{
    // The same step as SimEnsemble: the final spins must be identical. A
    // complex M changes nothing in its real part.
    std::vector<Spin> spins = variedSpins();
    spins[5].Mi = {0.2, -0.1, 0.3};
    const standin::Array s = spinArray(spins);
    const standin::Array p = pulseStruct(shapedPulse(64));
    const standin::CallResult rec = record(s.get(), p.get());
    const standin::CallResult sim = standin::call(mexFunction_SimEnsemble, 1, {s.get(), p.get()});
    ASSERT_TRUE(rec.ok()) << rec.message;
    ASSERT_TRUE(sim.ok()) << sim.message;
    for (mwIndex i = 0; i < spins.size(); ++i)
        EXPECT_EQ(fieldValues(rec.results[0], i, "M"), fieldValues(sim.results[0], i, "M"))
            << "spin " << i + 1;
}

TEST(RecordEnsemble, SignalIsTheWeightedSumOfSimEnsembleAfterKSteps)
{
    // Element k is sum_j RS_j*(Mx + i*My) after k steps. SimEnsemble on the
    // first k steps gives those M: with dt = 2^-12 s exactly, the shortened
    // pulse has the very same dt, and the sum over spins in spin order then
    // matches the recorder's to rounding: the lanes add their terms in an
    // order of their own (blocks, then pairwise across lanes), and two orders
    // of n terms differ by at most about n ulps of the sum of their sizes.
    const int N = 48;
    const double dt = std::ldexp(1.0, -12);
    const Pulse full = shapedPulse(N, N * dt);
    const std::vector<Spin> spins = variedSpins();
    const standin::Array s = spinArray(spins);
    const standin::Array p = pulseStruct(full);
    const standin::CallResult rec = record(s.get(), p.get());
    ASSERT_TRUE(rec.ok()) << rec.message;
    const std::vector<Complex> signal = signalOf(rec);
    for (int k : {0, 1, 17, N - 1}) {
        const standin::Array hp = pulseStruct(firstSteps(full, k));
        const standin::CallResult sim = standin::call(mexFunction_SimEnsemble, 1, {s.get(), hp.get()});
        ASSERT_TRUE(sim.ok()) << sim.message;
        double re = 0.0, im = 0.0, size = 0.0;
        for (mwIndex j = 0; j < spins.size(); ++j) {
            const std::vector<double> M = fieldValues(sim.results[0], j, "M");
            re += spins[j].RS * M[0];
            im += spins[j].RS * M[1];
            size += std::abs(spins[j].RS * M[0]) + std::abs(spins[j].RS * M[1]);
        }
        const double ulps = 2.0 * double(spins.size()) * DBL_EPSILON * size;
        EXPECT_NEAR(signal[k].real(), re, ulps) << "k = " << k;
        EXPECT_NEAR(signal[k].imag(), im, ulps) << "k = " << k;
    }
}

TEST(RecordEnsemble, ReadsByNameAndOnlyTheRealPartOfB1)
{
    // Fields in another order, an extra field, and a complex B1 acting
    // through its real part give the same results bit for bit.
    std::vector<Spin> spins = variedSpins();
    const standin::Array p = pulseStruct(shapedPulse(32));
    const standin::Array plain = spinArray(spins);
    for (Spin& s : spins)
        s.B1i = {-3.0};
    const standin::Array shuffled =
        spinArray(spins, {"RS", "B0", "M", "cs", "T2", "T1", "M0", "B1", "r"});
    const standin::CallResult a = record(plain.get(), p.get());
    const standin::CallResult b = record(shuffled.get(), p.get());
    ASSERT_TRUE(a.ok()) << a.message;
    ASSERT_TRUE(b.ok()) << b.message;
    EXPECT_TRUE(standin::deepEqual(a.results[1], b.results[1]));
    for (mwIndex i = 0; i < spins.size(); ++i)
        EXPECT_EQ(fieldValues(a.results[0], i, "M"), fieldValues(b.results[0], i, "M"));
}

TEST(RecordEnsemble, FewerResultsAreFine)
{
    const standin::Array s = spinArray(variedSpins());
    const standin::Array p = pulseStruct(shapedPulse(8));
    const standin::CallResult two = record(s.get(), p.get(), 2);
    for (int nlhs : {0, 1}) {
        const standin::CallResult out = record(s.get(), p.get(), nlhs);
        ASSERT_TRUE(out.ok()) << out.message;
        ASSERT_EQ(out.results.size(), 1u);
        EXPECT_TRUE(standin::deepEqual(out.results[0], two.results[0]));
    }
}

TEST(RecordEnsemble, RejectsMalformedCallsWithoutSideEffects)
{
    const auto plain = [](const mxArray* s, const mxArray* p) { return record(s, p); };
    const auto noChange = [](std::vector<Spin>&, Pulse&) {};
    const standin::Array number = standin::scalar(1.0);
    const standin::Array word = standin::text("spins");
    const standin::Array emptyPulse = pulseArray({});
    const std::vector<std::string> noRS{"r", "M", "cs", "T1", "T2", "M0", "B1", "B0"};
    const auto withFields = [](const std::vector<std::string>& order) {
        return [order](const mxArray*, const mxArray* p) {
            const standin::Array s = spinArray(std::vector<Spin>(3), order);
            return record(s.get(), p);
        };
    };
    const std::vector<BadSpinCall> cases = {
        {"one argument", noChange,
         [](const mxArray* s, const mxArray*) {
             return standin::call(mexFunction_RecordEnsemble, 2, {s});
         },
         "RecordEnsemble:nargin"},
        {"three arguments", noChange,
         [](const mxArray* s, const mxArray* p) {
             return standin::call(mexFunction_RecordEnsemble, 2, {s, p, p});
         },
         "RecordEnsemble:nargin"},
        {"three results", noChange, [](const mxArray* s, const mxArray* p) { return record(s, p, 3); },
         "RecordEnsemble:nargout"},
        {"spins neither a struct nor a table", noChange,
         [&](const mxArray*, const mxArray* p) { return record(word.get(), p); },
         "RecordEnsemble:notStruct"},
        {"spins a table of one row", noChange,
         [&](const mxArray*, const mxArray* p) { return record(number.get(), p); },
         "RecordEnsemble:tooShort"},
        {"pulse not a struct", noChange,
         [&](const mxArray* s, const mxArray*) { return record(s, number.get()); },
         "RecordEnsemble:notStruct"},
        {"empty pulse array", noChange,
         [&](const mxArray* s, const mxArray*) { return record(s, emptyPulse.get()); },
         "RecordEnsemble:emptyStruct"},
        {"no RS field", noChange, withFields(noRS), "RecordEnsemble:missingField"},
        {"pulse without Gy", noChange,
         [](const mxArray* s, const mxArray*) {
             const standin::Array p = pulseArray({shapedPulse(8)},
                                                 {"tp", "RFamp", "RFphase", "Gx", "G_y", "Gz"});
             return record(s, p.get());
         },
         "RecordEnsemble:missingField"},
        {"M of two values", [](std::vector<Spin>& s, Pulse&) { s[3].M = {1, 0}; }, plain,
         "RecordEnsemble:tooShort"},
        {"RS empty",
         [](std::vector<Spin>&, Pulse&) {},
         [](const mxArray* s, const mxArray* p) {
             const standin::Array bad = withField(s, 1, "RS", standin::zeros({0, 0}));
             return record(bad.get(), p);
         },
         "RecordEnsemble:tooShort"},
        {"B1 empty", [](std::vector<Spin>& s, Pulse&) { s[2].B1 = {}; }, plain,
         "RecordEnsemble:tooShort"},
        {"RFphase short", [](std::vector<Spin>&, Pulse& p) { p.RFphase.pop_back(); }, plain,
         "RecordEnsemble:tooShort"},
        {"Gx short", [](std::vector<Spin>&, Pulse& p) { p.Gx = {1.0}; }, plain,
         "RecordEnsemble:tooShort"},
        {"RS of class int32", noChange,
         [](const mxArray* s, const mxArray* p) {
             const standin::Array bad = withField(s, 0, "RS", standin::zeros({1, 1}, mxINT32_CLASS));
             return record(bad.get(), p);
         },
         "RecordEnsemble:notDouble"},
    };
    expectAllRejected(cases);
}

TEST(RecordEnsemble, MessagesNameTheArgumentElementAndField)
{
    std::vector<Spin> spins(3);
    spins[1].M = {1, 0};
    const standin::Array p = pulseStruct(shapedPulse(8));
    const standin::Array s = spinArray(spins);
    EXPECT_EQ(record(s.get(), p.get()).message,
              "RecordEnsemble: spin 2: field 'M' has 2 values, 3 are needed");
    const standin::Array noRS =
        spinArray({Spin{}}, {"r", "M", "cs", "T1", "T2", "M0", "B1", "B0"});
    EXPECT_EQ(record(noRS.get(), p.get()).message,
              "RecordEnsemble: argument 1 (spins) has no field 'RS'");
}
