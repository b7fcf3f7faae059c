// RecordPrecession through the stand-in host: closed forms of free
// precession, SimEnsemble (which rotates where this recorder does not) as an
// independent check, the fields it must ignore, and malformed calls.

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "fixtures.h"

STANDIN_GATEWAY(RecordPrecession);
STANDIN_GATEWAY(SimEnsemble);

using namespace fixtures;

namespace {

standin::CallResult record(const mxArray* spins, const mxArray* pulse, int nlhs = 3)
{
    return standin::call(mexFunction_RecordPrecession, nlhs, {spins, pulse});
}

void expectRealRow(const mxArray* row, std::size_t N)
{
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(mxIsDouble(row));
    EXPECT_FALSE(mxIsComplex(row));
    EXPECT_EQ(mxGetM(row), 1u);
    EXPECT_EQ(mxGetN(row), N);
}

// A pulse whose RF would tip every spin if it were applied.
Pulse acquisition(double tp, int N, double gx = 0.0)
{
    Pulse p = constantPulse(tp, N, 0.0, 0.0, gx);
    for (int k = 0; k < N; ++k) {
        p.RFamp[k] = 1e4 * (k + 1);
        p.RFphase[k] = std::nan("");
    }
    return p;
}

}  // namespace

struct ClosedForm {
    const char* name;
    Spin spin;
    double gx;
    double f;  // the spin's offset, cs + x*gx
};

TEST(RecordPrecession, OneSpinPrecessesAsTheClosedForm)
{
    // sx[k] + i*sy[k] = a0*exp(i*phi0) * exp(-i*2*pi*f*k*dt) * exp(-k*dt/T2),
    // taken at the start of step k; Mz after N steps = M0 + (Mz0 - M0)*E1^N.
    const double tp = 4e-3;
    const int N = 80;
    const double dt = tp / N;
    const auto spin = [](std::vector<double> M, double cs, double T1, double T2, double x = 0.0) {
        Spin s;
        s.M = std::move(M);
        s.cs = cs;
        s.T1 = T1;
        s.T2 = T2;
        s.M0 = 1.2;
        s.r = {x, 0, 0};
        // Read by other functions, not by this one.
        s.B0 = 300.0;
        s.B1 = {0.0};
        s.RS = 0.0;
        return s;
    };
    const ClosedForm cases[] = {
        {"along x, no relaxation", spin({1, 0, 0}, 150.0, kInf, kInf), 0.0, 150.0},
        {"T2 decay, T1 recovery", spin({1, 0, 0}, 150.0, 2e-3, 1e-3), 0.0, 150.0},
        {"negative offset, tilted", spin({0.3, -0.4, 0.5}, -90.0, 5e-3, 3e-3), 0.0, -90.0},
        {"offset from a gradient", spin({0, 1, -1}, 20.0, 1e-2, kInf, 1.5), -40.0, -40.0},
        {"no transverse part", spin({0, 0, 0.7}, 60.0, 1e-3, 1e-3), 0.0, 60.0},
    };
    for (const ClosedForm& c : cases) {
        SCOPED_TRACE(c.name);
        const standin::Array spins = spinArray({c.spin});
        const standin::Array pulse = pulseStruct(acquisition(tp, N, c.gx));
        const standin::CallResult out = record(spins.get(), pulse.get());
        ASSERT_TRUE(out.ok()) << out.id << " " << out.message;
        expectRealRow(out.results[1], N);
        expectRealRow(out.results[2], N);
        const std::vector<double> sx = standin::realValues(out.results[1]);
        const std::vector<double> sy = standin::realValues(out.results[2]);
        const double a0 = std::hypot(c.spin.M[0], c.spin.M[1]);
        const double phi0 = std::atan2(c.spin.M[1], c.spin.M[0]);
        // Element k carries the phase of k additions, each rounded to about
        // 1e-16 of a phase that grows to 2*pi*f*tp (a few rad).
        for (int k = 0; k < N; ++k) {
            const double a = a0 * std::exp(-k * dt / c.spin.T2);
            const double phi = phi0 - kTwoPi * c.f * k * dt;
            EXPECT_NEAR(sx[k], a * std::cos(phi), 1e-13) << "k = " << k;
            EXPECT_NEAR(sy[k], a * std::sin(phi), 1e-13) << "k = " << k;
        }
        const std::vector<double> M = fieldValues(out.results[0], 0, "M");
        const double a = a0 * std::exp(-tp / c.spin.T2);
        const double phi = phi0 - kTwoPi * c.f * tp;
        EXPECT_NEAR(M[0], a * std::cos(phi), 1e-13);
        EXPECT_NEAR(M[1], a * std::sin(phi), 1e-13);
        const double E1N = std::pow(std::exp(-dt / c.spin.T1), N);
        EXPECT_NEAR(M[2], c.spin.M0 + (c.spin.M[2] - c.spin.M0) * E1N, 1e-14);
        if (a0 == 0.0) {  // nothing transverse: exact zeros throughout
            EXPECT_EQ(sx, std::vector<double>(N, 0.0));
            EXPECT_EQ(sy, std::vector<double>(N, 0.0));
            EXPECT_EQ(M[0], 0.0);
            EXPECT_EQ(M[1], 0.0);
        }
    }
}

TEST(RecordPrecession, AgreesWithSimEnsembleWithoutRf)
{
    // With the RF off SimEnsemble turns each spin about z in Cartesian form;
    // the recorder adds phases. Same physics, different rounding: the two
    // agree to a few 1e-16 per step. Element k against SimEnsemble on the
    // first k steps, all at the same dt = 2^-12 s.
    const int N = 60;
    const double dt = std::ldexp(1.0, -12);
    std::vector<Spin> spins;
    for (int i = 0; i < 6; ++i) {
        Spin s;
        s.r = {0.5 * i - 1.0, 0.2 * i, 0.1 - 0.1 * i};
        s.M = {0.3 * i - 0.5, 0.8 - 0.1 * i, 0.2 * i};
        s.cs = 25.0 * i - 60.0;
        s.T1 = i == 0 ? kInf : 0.005 * i;
        s.T2 = i == 3 ? kInf : 0.002 + 0.001 * i;
        s.M0 = 1.0 - 0.05 * i;
        s.B0 = 0.0;  // SimEnsemble would add it; this recorder has none
        spins.push_back(s);
    }
    Pulse full = shapedPulse(N, N * dt);
    std::fill(full.RFamp.begin(), full.RFamp.end(), 0.0);
    const standin::Array s = spinArray(spins);
    const standin::Array p = pulseStruct(full);
    const standin::CallResult rec = record(s.get(), p.get());
    ASSERT_TRUE(rec.ok()) << rec.message;
    const std::vector<double> sx = standin::realValues(rec.results[1]);
    const std::vector<double> sy = standin::realValues(rec.results[2]);
    for (int k : {0, 1, 31, N}) {
        const standin::Array hp = pulseStruct(firstSteps(full, k));
        const standin::CallResult sim =
            standin::call(mexFunction_SimEnsemble, 1, {s.get(), hp.get()});
        ASSERT_TRUE(sim.ok()) << sim.message;
        double x = 0.0, y = 0.0;
        for (mwIndex j = 0; j < spins.size(); ++j) {
            const std::vector<double> M = fieldValues(sim.results[0], j, "M");
            x += M[0];
            y += M[1];
            if (k == N) {
                const std::vector<double> R = fieldValues(rec.results[0], j, "M");
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(R[c], M[c], 1e-13) << "spin " << j + 1 << " component " << c;
            }
        }
        if (k < N) {
            EXPECT_NEAR(sx[k], x, 1e-13) << "k = " << k;
            EXPECT_NEAR(sy[k], y, 1e-13) << "k = " << k;
        }
    }
}

TEST(RecordPrecession, NoStepsOrNoSpins)
{
    // N = 0: empty rows; Mz as it came, Mx and My back through their polar
    // form, equal to rounding; imaginary parts untouched.
    Spin s;
    s.M = {0.3, -0.7, 0.4};
    s.Mi = {1, 2, 3};
    const standin::Array spins = spinArray({s});
    const standin::Array noSteps = pulseStruct(constantPulse(1e-3, 0, 0.0));
    const standin::CallResult n0 = record(spins.get(), noSteps.get());
    ASSERT_TRUE(n0.ok()) << n0.message;
    expectRealRow(n0.results[1], 0);
    expectRealRow(n0.results[2], 0);
    const std::vector<double> M = fieldValues(n0.results[0], 0, "M");
    EXPECT_NEAR(M[0], 0.3, 1e-16);  // one atan2, sqrt, cos/sin: an ulp or two
    EXPECT_NEAR(M[1], -0.7, 1e-16);
    EXPECT_EQ(M[2], 0.4);
    EXPECT_EQ(fieldImag(n0.results[0], 0, "M"), s.Mi);

    const standin::Array none = spinArray({});
    const standin::Array pulse = pulseStruct(shapedPulse(16));
    const standin::CallResult empty = record(none.get(), pulse.get());
    ASSERT_TRUE(empty.ok()) << empty.message;
    EXPECT_TRUE(standin::deepEqual(empty.results[0], none.get()));
    EXPECT_EQ(standin::realValues(empty.results[1]), std::vector<double>(16, 0.0));
    EXPECT_EQ(standin::realValues(empty.results[2]), std::vector<double>(16, 0.0));
}

TEST(RecordPrecession, RfAndTheFieldsAfterM0HaveNoEffect)
{
    // By position: only the first six spin fields are read, whatever their
    // names; a struct of just those six gives the same as one with B1, B0, RS
    // after them. The RF values, and RFphase of any length, are not read.
    std::vector<Spin> spins(3);
    for (int i = 0; i < 3; ++i) {
        spins[i].M = {0.5, 0.1 * i, 0.2};
        spins[i].r = {0.2 * i, -0.1, 0.3};
        spins[i].cs = 10.0 * i;
        spins[i].T2 = 3e-3;
        spins[i].B0 = 1000.0 * (i + 1);
        spins[i].B1 = {2.0};
        spins[i].RS = -1.0;
    }
    Pulse quiet = shapedPulse(24);
    std::fill(quiet.RFamp.begin(), quiet.RFamp.end(), 0.0);
    Pulse loud = shapedPulse(24);
    loud.RFphase = {};
    const standin::Array nine = spinArray(spins);
    const standin::Array six = spinArray(spins, {"r", "M", "cs", "T1", "T2", "M0"});
    // The same six values under other names.
    const std::vector<std::string> names{"pos", "mag", "f", "t1", "t2", "m0"};
    const standin::Array renamed = standin::structArray(names, spins.size());
    for (mwIndex i = 0; i < spins.size(); ++i)
        for (int f = 0; f < 6; ++f)
            standin::setField(renamed.get(), i, names[f].c_str(),
                              standin::Array(mxDuplicateArray(mxGetFieldByNumber(six.get(), i, f))));
    const standin::Array q = pulseStruct(quiet);
    const standin::Array l = pulseArray({loud}, {"T", "A", "P", "X", "Y", "Z"});
    const standin::CallResult a = record(nine.get(), q.get());
    ASSERT_TRUE(a.ok()) << a.message;
    for (const mxArray* s : {six.get(), renamed.get()}) {
        const standin::CallResult b = record(s, l.get());
        ASSERT_TRUE(b.ok()) << b.message;
        EXPECT_TRUE(standin::deepEqual(a.results[1], b.results[1]));
        EXPECT_TRUE(standin::deepEqual(a.results[2], b.results[2]));
        for (mwIndex i = 0; i < spins.size(); ++i)
            EXPECT_EQ(standin::realValues(mxGetFieldByNumber(a.results[0], i, 1)),
                      standin::realValues(mxGetFieldByNumber(b.results[0], i, 1)));
    }
}

TEST(RecordPrecession, FewerResultsAreFine)
{
    const standin::Array s = spinArray(std::vector<Spin>(2));
    const standin::Array p = pulseStruct(shapedPulse(8));
    for (int nlhs : {0, 1, 2}) {
        const standin::CallResult out = record(s.get(), p.get(), nlhs);
        ASSERT_TRUE(out.ok()) << out.message;
        EXPECT_EQ(out.results.size(), static_cast<std::size_t>(std::max(nlhs, 1)));
    }
}

TEST(RecordPrecession, RejectsMalformedCallsWithoutSideEffects)
{
    const standin::Array s = spinArray(std::vector<Spin>(3));
    const standin::Array p = pulseStruct(shapedPulse(8));
    const standin::Array one = standin::scalar(1.0);
    const standin::Array word = standin::text("spins");
    const standin::Array fiveFields =
        spinArray(std::vector<Spin>(2), {"r", "M", "cs", "T1", "T2"});
    std::vector<Spin> shortM(3);
    shortM[2].M = {1, 0};
    const standin::Array badM = spinArray(shortM);
    const standin::Array pulse5 = [] {
        standin::Array q = standin::structArray({"tp", "RFamp", "RFphase", "Gx", "Gy"});
        standin::setField(q.get(), 0, "tp", standin::scalar(1e-3));
        for (const char* f : {"RFamp", "RFphase", "Gx", "Gy"})
            standin::setField(q.get(), 0, f, standin::row(std::vector<double>(4, 0.0)));
        return q;
    }();
    Pulse shortGy = shapedPulse(8);
    shortGy.Gy.resize(3);
    const standin::Array badGy = pulseStruct(shortGy);
    const standin::Array noCols = [] {
        Pulse q = shapedPulse(8);
        standin::Array a = pulseStruct(q);
        // RFamp as 0 x 9: nine steps, and Gx, Gy, Gz of eight cannot serve them.
        mxArray* old = mxGetField(a.get(), 0, "RFamp");
        mxSetField(a.get(), 0, "RFamp", standin::zeros({0, 9}).release());
        mxDestroyArray(old);
        // The whole duration, also where the fixtures give one per step.
        standin::setField(a.get(), 0, "tp", standin::scalar(q.tp));
        return a;
    }();
    const mxArray* S = s.get();
    const mxArray* P = p.get();
    struct Bad {
        const char* name;
        int nlhs;
        std::vector<const mxArray*> args;
        const char* id;
    };
    const Bad cases[] = {
        {"one argument", 3, {S}, "RecordPrecession:nargin"},
        {"three arguments", 3, {S, P, P}, "RecordPrecession:nargin"},
        {"four results", 4, {S, P}, "RecordPrecession:nargout"},
        {"spins neither a struct nor a table", 3, {word.get(), P}, "RecordPrecession:notStruct"},
        {"spins a table of one row", 3, {one.get(), P}, "RecordPrecession:tooShort"},
        {"pulse not a struct", 3, {S, one.get()}, "RecordPrecession:notStruct"},
        {"spins of five fields", 3, {fiveFields.get(), P}, "RecordPrecession:tooFewFields"},
        {"pulse of five fields", 3, {S, pulse5.get()}, "RecordPrecession:tooFewFields"},
        {"M of two values", 3, {badM.get(), P}, "RecordPrecession:tooShort"},
        {"Gy short", 3, {S, badGy.get()}, "RecordPrecession:tooShort"},
        {"more steps than gradient values", 3, {S, noCols.get()}, "RecordPrecession:tooShort"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        const standin::CallResult out = standin::call(mexFunction_RecordPrecession, c.nlhs, c.args);
        expectRejected(out, c.id);
    }
    EXPECT_EQ(record(fiveFields.get(), P).message,
              "RecordPrecession: argument 1 (spins) has 5 fields, 6 are needed, in this order: "
              "r, M, cs, T1, T2, M0");
}
