// RecordEnsembleUniform through the stand-in host: closed forms of the signal
// taken after each step, SimEnsemble as an independent check, the spin fields
// it must ignore, and malformed calls.

#include <cfloat>
#include <cmath>
#include <complex>
#include <functional>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "signal_rows.h"

STANDIN_GATEWAY(RecordEnsembleUniform);
STANDIN_GATEWAY(SimEnsemble);

using namespace fixtures;

namespace {

using Complex = std::complex<double>;

struct Relaxation {
    double T1 = kInf, T2 = kInf, M0 = 1.0;
};

standin::CallResult record(const mxArray* spins, const mxArray* pulse, const Relaxation& r,
                           int nlhs = 2)
{
    const standin::Array T1 = standin::scalar(r.T1), T2 = standin::scalar(r.T2),
                         M0 = standin::scalar(r.M0);
    return standin::call(mexFunction_RecordEnsembleUniform, nlhs,
                         {spins, pulse, T1.get(), T2.get(), M0.get()});
}

// A spin whose own relaxation, transmit, main-field and receive fields would
// change everything if they were read.
Spin decoy(double cs, double x = 0.0)
{
    Spin s;
    s.M = {1, 0, 0};
    s.cs = cs;
    s.r = {x, 0, 0};
    s.T1 = 1e-6;
    s.T2 = 1e-6;
    s.M0 = -7.0;
    s.B1 = {0.0};
    s.B0 = 500.0;
    s.RS = 0.0;
    return s;
}

}  // namespace

struct ClosedForm {
    const char* name;
    std::vector<Spin> spins;
    double gx;
    Relaxation relax;
    Complex amplitude;  // the signal at t = 0 (not itself recorded)
    double f;           // offset of every spin, Hz
};

TEST(RecordEnsembleUniform, SignalAfterEachStepIsTheClosedForm)
{
    // Zero RF: element k = amplitude * exp(-i*2*pi*f*(k+1)*dt) *
    // exp(-(k+1)*dt/T2), the value AFTER step k, with T2 the argument.
    const double tp = 2e-3;
    const int N = 50;
    const double dt = tp / N;
    Spin complexM = decoy(90.0);
    complexM.M = {0.6, -0.8, 0.0};
    complexM.Mi = {5.0, 5.0, 5.0};  // not simulated, not summed
    const ClosedForm cases[] = {
        {"offset from cs, no decay", {decoy(120.0)}, 0.0, {}, {1, 0}, 120.0},
        {"T2 decay from the argument", {decoy(120.0)}, 0.0, {kInf, 1e-3, 1.0}, {1, 0}, 120.0},
        {"offset from a gradient", {decoy(10.0, -2.0)}, 30.0, {0.5, 4e-3, 2.0}, {1, 0}, -50.0},
        {"two spins add", {decoy(-40.0), decoy(-40.0)}, 0.0, {kInf, 2e-3, 1.0}, {2, 0}, -40.0},
        {"complex M: real part only", {complexM}, 0.0, {}, {0.6, -0.8}, 90.0},
    };
    for (const ClosedForm& c : cases) {
        SCOPED_TRACE(c.name);
        const standin::Array spins = spinArray(c.spins);
        const standin::Array pulse = pulseStruct(constantPulse(tp, N, 0.0, 0.0, c.gx));
        const standin::CallResult out = record(spins.get(), pulse.get(), c.relax);
        ASSERT_TRUE(out.ok()) << out.id << " " << out.message;
        expectComplexRow(out.results[1], N);
        const std::vector<Complex> s = signalOf(out);
        for (int k = 0; k < N; ++k) {
            const double t = (k + 1) * dt;
            const Complex expected =
                c.amplitude * std::exp(Complex(-t / c.relax.T2, -kTwoPi * c.f * t));
            // k + 1 rotations of rounding each, about 1e-16 per step.
            EXPECT_NEAR(s[k].real(), expected.real(), 1e-13) << "k = " << k;
            EXPECT_NEAR(s[k].imag(), expected.imag(), 1e-13) << "k = " << k;
        }
    }
}

TEST(RecordEnsembleUniform, ArgumentsSetTheRelaxationAndComplexMKeepsItsImaginaryParts)
{
    // Zero field: Mz recovers toward the argument M0 with the argument T1.
    Spin s = decoy(0.0);
    s.M = {0.0, 0.0, 0.2};
    s.Mi = {0.1, 0.2, 0.3};
    const standin::Array spins = spinArray({s});
    const int N = 5;
    const standin::Array pulse = pulseStruct(constantPulse(1e-3, N, 0.0));
    const Relaxation relax{3e-3, kInf, 1.5};
    const standin::CallResult out = record(spins.get(), pulse.get(), relax);
    ASSERT_TRUE(out.ok()) << out.message;
    const double E1N = std::pow(std::exp(-(1e-3 / N) / relax.T1), N);
    EXPECT_NEAR(fieldValues(out.results[0], 0, "M")[2], relax.M0 + (0.2 - relax.M0) * E1N,
                1e-15);  // a few roundings of values below 2
    EXPECT_EQ(fieldImag(out.results[0], 0, "M"), s.Mi);
}

TEST(RecordEnsembleUniform, OnlyRMAndCsAreRead)
{
    // A struct of only r, M, cs, and one full of decoy values, in another
    // order: the same results bit for bit.
    std::vector<Spin> spins{decoy(30.0, 1.0), decoy(-20.0, -0.5), decoy(5.0, 0.25)};
    spins[1].M = {0.2, 0.9, 0.1};
    const standin::Array p = pulseStruct(shapedPulse(40));
    const Relaxation relax{0.02, 0.005, 1.0};
    const standin::Array full = spinArray(spins, {"RS", "B0", "B1", "M0", "T2", "T1", "cs", "M", "r"});
    const standin::Array bare = spinArray(spins, {"r", "M", "cs"});
    const standin::CallResult a = record(full.get(), p.get(), relax);
    const standin::CallResult b = record(bare.get(), p.get(), relax);
    ASSERT_TRUE(a.ok()) << a.message;
    ASSERT_TRUE(b.ok()) << b.message;
    EXPECT_TRUE(standin::deepEqual(a.results[1], b.results[1]));
    for (mwIndex i = 0; i < spins.size(); ++i)
        EXPECT_EQ(fieldValues(a.results[0], i, "M"), fieldValues(b.results[0], i, "M"));
}

TEST(RecordEnsembleUniform, AgreesWithSimEnsembleAfterEveryStep)
{
    // SimEnsemble with each spin's T1, T2, M0 set to the arguments, B1 = 1 and
    // B0 = 0 takes the same steps. Element k sums the M after k + 1 steps;
    // with dt = 2^-12 s exactly the first k + 1 steps form a pulse of the same
    // dt, so the final spins match to the bit. The sums match to rounding:
    // the lanes add their terms in an order of their own (blocks, then
    // pairwise across lanes), a loop over spins in spin order; two orders of
    // n terms differ by at most about n ulps of the sum of their sizes.
    const int N = 40;
    const double dt = std::ldexp(1.0, -12);
    const Relaxation relax{0.015, 0.004, 0.9};
    std::vector<Spin> spins;
    for (int i = 0; i < 5; ++i) {
        Spin s;
        s.r = {0.3 * i - 0.6, 0.1 * i, -0.2 * i};
        s.M = {0.1 * i, 0.3, 1.0 - 0.2 * i};
        s.cs = 12.0 * i - 25.0;
        s.T1 = relax.T1;
        s.T2 = relax.T2;
        s.M0 = relax.M0;
        spins.push_back(s);
    }
    const Pulse full = shapedPulse(N, N * dt);
    const standin::Array s = spinArray(spins);
    const standin::Array p = pulseStruct(full);
    const standin::CallResult rec = record(s.get(), p.get(), relax);
    ASSERT_TRUE(rec.ok()) << rec.message;
    const std::vector<Complex> signal = signalOf(rec);
    for (int k : {0, 1, 22, N - 1}) {
        const standin::Array hp = pulseStruct(firstSteps(full, k + 1));
        const standin::CallResult sim =
            standin::call(mexFunction_SimEnsemble, 1, {s.get(), hp.get()});
        ASSERT_TRUE(sim.ok()) << sim.message;
        double re = 0.0, im = 0.0, size = 0.0;
        for (mwIndex j = 0; j < spins.size(); ++j) {
            const std::vector<double> M = fieldValues(sim.results[0], j, "M");
            re += M[0];
            im += M[1];
            size += std::abs(M[0]) + std::abs(M[1]);
            if (k == N - 1) {
                EXPECT_EQ(fieldValues(rec.results[0], j, "M"), M) << "spin " << j + 1;
            }
        }
        const double ulps = 2.0 * double(spins.size()) * DBL_EPSILON * size;
        EXPECT_NEAR(signal[k].real(), re, ulps) << "k = " << k;
        EXPECT_NEAR(signal[k].imag(), im, ulps) << "k = " << k;
    }
}

TEST(RecordEnsembleUniform, NoStepsOrNoSpins)
{
    Spin s = decoy(10.0);
    s.Mi = {1, 2, 3};
    const standin::Array spins = spinArray({s, s});
    const standin::Array noSteps = pulseStruct(constantPulse(1e-3, 0, 0.0));
    const standin::CallResult n0 = record(spins.get(), noSteps.get(), {0.1, 0.01, 1.0});
    ASSERT_TRUE(n0.ok()) << n0.message;
    EXPECT_TRUE(standin::deepEqual(n0.results[0], spins.get()));
    expectComplexRow(n0.results[1], 0);

    const standin::Array none = spinArray({});
    const standin::Array pulse = pulseStruct(shapedPulse(16));
    const standin::CallResult empty = record(none.get(), pulse.get(), {0.1, 0.01, 1.0});
    ASSERT_TRUE(empty.ok()) << empty.message;
    EXPECT_TRUE(standin::deepEqual(empty.results[0], none.get()));
    expectComplexRow(empty.results[1], 16);
    EXPECT_EQ(signalOf(empty), std::vector<Complex>(16, Complex(0, 0)));
}

TEST(RecordEnsembleUniform, RejectsMalformedCallsWithoutSideEffects)
{
    const standin::Array s = spinArray(std::vector<Spin>(3));
    const standin::Array p = pulseStruct(shapedPulse(8));
    const standin::Array one = standin::scalar(1.0);
    const standin::Array text = standin::text("a");
    const standin::Array empty = standin::zeros({0, 0});
    const standin::Array noCs = spinArray(std::vector<Spin>(2), {"r", "M", "T1"});
    Pulse shortPulse = shapedPulse(8);
    shortPulse.Gz.resize(7);
    const standin::Array shortGz = pulseStruct(shortPulse);
    const mxArray* S = s.get();
    const mxArray* P = p.get();
    const mxArray* x = one.get();
    struct Bad {
        const char* name;
        int nlhs;
        std::vector<const mxArray*> args;
        const char* id;
    };
    const Bad cases[] = {
        {"two arguments", 2, {S, P}, "RecordEnsembleUniform:nargin"},
        {"four arguments", 2, {S, P, x, x}, "RecordEnsembleUniform:nargin"},
        {"six arguments", 2, {S, P, x, x, x, x}, "RecordEnsembleUniform:nargin"},
        {"three results", 3, {S, P, x, x, x}, "RecordEnsembleUniform:nargout"},
        {"spins neither a struct nor a table", 2, {text.get(), P, x, x, x},
         "RecordEnsembleUniform:notStruct"},
        {"spins a table of one row", 2, {x, P, x, x, x}, "RecordEnsembleUniform:tooShort"},
        {"pulse not a struct", 2, {S, x, x, x, x}, "RecordEnsembleUniform:notStruct"},
        {"no cs field", 2, {noCs.get(), P, x, x, x}, "RecordEnsembleUniform:missingField"},
        {"T1 text", 2, {S, P, text.get(), x, x}, "RecordEnsembleUniform:notDouble"},
        {"T2 empty", 2, {S, P, x, empty.get(), x}, "RecordEnsembleUniform:tooShort"},
        {"M0 empty", 2, {S, P, x, x, empty.get()}, "RecordEnsembleUniform:tooShort"},
        {"Gz short", 2, {S, shortGz.get(), x, x, x}, "RecordEnsembleUniform:tooShort"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        const standin::CallResult out =
            standin::call(mexFunction_RecordEnsembleUniform, c.nlhs, c.args);
        expectRejected(out, c.id);
    }
    EXPECT_EQ(standin::call(mexFunction_RecordEnsembleUniform, 2, {S, P}).message,
              "RecordEnsembleUniform: 5 arguments are needed (spins, pulse, T1, T2, M0), 2 given");
    EXPECT_EQ(standin::call(mexFunction_RecordEnsembleUniform, 2, {S, P, x, empty.get(), x}).message,
              "RecordEnsembleUniform: argument 4 (T2) has 0 values, 1 is needed");
}
