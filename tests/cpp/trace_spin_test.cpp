// The four single-spin tracers through the stand-in host: TraceSpin,
// TraceSpinReverse, TraceSpinDecay and TraceSpinField.

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"

STANDIN_GATEWAY(TraceSpin);
STANDIN_GATEWAY(TraceSpinReverse);
STANDIN_GATEWAY(TraceSpinDecay);
STANDIN_GATEWAY(TraceSpinField);
// Used in one test alone, which compares the last column of TraceSpinDecay with it.
STANDIN_GATEWAY(SimEnsemble);

using namespace fixtures;

namespace {

using V3 = std::array<double, 3>;
using Args = std::vector<standin::Array>;

// Each step rounds at about 1e-16 relative; over at most a hundred or so steps
// on unit vectors the accumulated error stays well below this.
constexpr double kTol = 1e-13;

// raw borrows from args, so args must live until the call returns. Three results are asked for
// unless a test wants another number.
standin::CallResult run(standin::Gateway tracer, const Args& args, int nlhs = 3)
{
    std::vector<const mxArray*> raw;
    for (const standin::Array& a : args)
        raw.push_back(a.get());
    return standin::call(tracer, nlhs, raw);
}

// The three result rows of a successful call, each checked to be a real
// 1 x (N+1) double row.
struct Trace {
    // The three rows must have the same length: columns() looks at Mx alone, and column() reads
    // all three without checking k.
    std::vector<double> Mx, My, Mz;
    std::size_t columns() const { return Mx.size(); }
    V3 column(std::size_t k) const { return {Mx[k], My[k], Mz[k]}; }
};

// The checks are EXPECT because ASSERT needs a function that returns void. A wrong size is
// therefore reported while the trace is still returned, and a caller that relies on N + 1 columns
// has to check that itself.
Trace traceOf(const standin::CallResult& out, std::size_t N)
{
    Trace t;
    std::vector<double>* rows[] = {&t.Mx, &t.My, &t.Mz};
    EXPECT_EQ(out.results.size(), 3u);
    // The second condition keeps a call that gave fewer than three results from being read past
    // its end; the rows not filled stay empty.
    for (std::size_t c = 0; c < 3 && c < out.results.size(); ++c) {
        const mxArray* r = out.results[c];
        EXPECT_TRUE(mxIsDouble(r) && !mxIsComplex(r)) << "result " << c + 1;
        EXPECT_EQ(mxGetM(r), 1u) << "result " << c + 1;
        EXPECT_EQ(mxGetN(r), N + 1) << "result " << c + 1;
        *rows[c] = standin::realValues(r);
    }
    return t;
}

// A spin for the pulse-driven tracers; T1, T2, M0 are used by TraceSpinDecay.
struct SpinInput {
    // As it stands this is a spin along +z at the origin, on resonance, under 8 steps without RF.
    // Infinite T1 and T2 make exp(-dt/T) equal to 1, so relaxation is off until a test sets them.
    double f = 0.0;
    std::vector<double> r{0, 0, 0};
    std::vector<double> M{0, 0, 1};
    Pulse pulse = constantPulse(1e-3, 8, 0.0);
    double T1 = kInf, T2 = kInf, M0 = 1.0;
};

// The order is the tracers' argument order. Tests replace arguments by index, so f, r, M and pulse
// must stay at 0, 1, 2 and 3.
Args spinArgs(const SpinInput& s)
{
    Args a;
    a.push_back(standin::scalar(s.f));
    a.push_back(standin::row(s.r));
    a.push_back(standin::row(s.M));
    a.push_back(pulseStruct(s.pulse));
    return a;
}

// Adds T1, T2 and M0 behind the four common arguments, at indices 4, 5 and 6.
Args decayArgs(const SpinInput& s)
{
    Args a = spinArgs(s);
    a.push_back(standin::scalar(s.T1));
    a.push_back(standin::scalar(s.T2));
    a.push_back(standin::scalar(s.M0));
    return a;
}

// Input of TraceSpinField: the field components per step in Hz, as the closed forms below use
// them, and tp, the duration of all steps together.
struct FieldInput {
    std::vector<double> Bx, By, Bz;
    std::vector<double> M{0, 0, 1};
    double tp = 1e-3;
};

// N = 0 is allowed and gives three empty rows. M starts along +z; a test that needs another start
// sets it afterwards.
FieldInput constantField(int N, double bx, double by, double bz, double tp)
{
    const auto n = static_cast<std::size_t>(N);
    return {std::vector<double>(n, bx), std::vector<double>(n, by), std::vector<double>(n, bz),
            {0, 0, 1}, tp};
}

Args fieldArgs(const FieldInput& in)
{
    Args a;
    a.push_back(standin::row(in.Bx));
    a.push_back(standin::row(in.By));
    a.push_back(standin::row(in.Bz));
    a.push_back(standin::row(in.M));
    a.push_back(standin::scalar(in.tp));
    return a;
}

// Takes the list by value, so the caller can pass a temporary and gets the changed list back. k is
// not checked and must be an index the list has.
Args replaced(Args a, std::size_t k, standin::Array value)
{
    a[k] = std::move(value);
    return a;
}

// The pulse struct with one field replaced.
standin::Array pulseWith(const Pulse& p, const char* field, standin::Array value)
{
    // The struct is built anew on each call, so spoiling one field cannot affect another case.
    standin::Array s = pulseStruct(p);
    standin::setField(s.get(), 0, field, std::move(value));
    return s;
}

// An n x 1 array. The tracers take the number of steps from the columns, so n values given this
// way count as one step.
standin::Array column(const std::vector<double>& v)
{
    return standin::realArray({v.size(), 1}, v);
}

// The field rows TraceSpin builds from a pulse, computed here independently.
FieldInput fieldRowsOf(const SpinInput& s)
{
    FieldInput in;
    const Pulse& p = s.pulse;
    for (std::size_t k = 0; k < p.RFamp.size(); ++k) {
        in.Bx.push_back(p.RFamp[k] * std::cos(p.RFphase[k]));
        in.By.push_back(p.RFamp[k] * std::sin(p.RFphase[k]));
        // The brackets fix the order of summation, f + x*gx first, then y*gy, then z*gz. Another
        // order would round differently and drift from what the "bz summed left to right" case
        // requires of TraceSpin.
        in.Bz.push_back(((s.f + s.r[0] * p.Gx[k]) + s.r[1] * p.Gy[k]) + s.r[2] * p.Gz[k]);
    }
    in.M = s.M;
    in.tp = p.tp;
    return in;
}

// The tolerance is absolute and applies to each component, which suits vectors of about unit
// length.
void expectNear(const V3& got, const V3& want, double tol, std::size_t k)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], want[c], tol) << "column " << k << ", component " << c;
}

void expectSameTrace(const Trace& a, const Trace& b, double tol)
{
    // ASSERT leaves only this helper, not the test that called it; it is here so that column(k) is
    // not read beyond the shorter trace.
    ASSERT_EQ(a.columns(), b.columns());
    for (std::size_t k = 0; k < a.columns(); ++k)
        expectNear(a.column(k), b.column(k), tol, k);
}

// What a closed-form case checks of the trajectory.
using Check = std::function<void(const Trace&)>;

// Every column k against a closed form in k.
Check columnsAre(std::function<V3(std::size_t)> expected, double tol)
{
    // Captures by copy, because the check runs long after columnsAre has returned. A tolerance of
    // 0 asks for equality instead of a distance, for cases in which nothing may round.
    return [=](const Trace& t) {
        for (std::size_t k = 0; k < t.columns(); ++k) {
            if (tol == 0.0)
                EXPECT_EQ(t.column(k), expected(k)) << "column " << k;
            else
                expectNear(t.column(k), expected(k), tol, k);
        }
    };
}

Check constantColumns(V3 M) { return columnsAre([=](std::size_t) { return M; }, 0.0); }

// Free precession about +z at f Hz from (1, 0, 0): clockwise, +x towards -y.
Check precession(double f, double dt)
{
    // At 100 Hz with steps of 0.1 ms, column 25 has turned by 100 * 1e-4 * 25 = 0.25 of a circle
    // and is (0, -1, 0).
    return columnsAre(
        [=](std::size_t k) {
            const double a = kTwoPi * f * dt * static_cast<double>(k);
            return V3{std::cos(a), -std::sin(a), 0.0};
        },
        kTol);
}

// Nutation about +x at b Hz from (0, 0, 1): +z towards +y.
Check nutation(double b, double dt)
{
    // At 250 Hz with steps of 0.1 ms, column 10 has turned by a quarter circle, from (0, 0, 1) to
    // (0, 1, 0).
    return columnsAre(
        [=](std::size_t k) {
            const double a = kTwoPi * b * dt * static_cast<double>(k);
            return V3{0.0, std::sin(a), std::cos(a)};
        },
        kTol);
}

// Compares with column 0 rather than with the M passed in, so the same check serves the reverse
// tracer, where the M passed in is the last column.
Check lengthKept()
{
    return [](const Trace& t) {
        const auto norm = [](const V3& v) {
            return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        };
        for (std::size_t k = 0; k < t.columns(); ++k)
            EXPECT_NEAR(norm(t.column(k)), norm(t.column(0)), kTol) << "column " << k;
    };
}

// A zero field in step k - 1 leaves column k equal to column k - 1, bit for bit.
Check columnRepeats(std::size_t k)
{
    // Reads columns k - 1, k and k + 1, so k must be at least 1 and have a column after it. The
    // cases use k = 3 out of 7 columns.
    return [=](const Trace& t) {
        ASSERT_GT(t.columns(), k);
        EXPECT_EQ(t.column(k), t.column(k - 1));
        EXPECT_NE(t.column(k + 1), t.column(k));  // the neighbouring steps do turn
    };
}

// args is a function, so the arrays of a case are built when it runs and released before the next
// one.
struct ClosedForm {
    const char* name;
    standin::Gateway tracer;
    std::function<Args()> args;
    std::size_t N;  // the rows are 1 x (N+1)
    Check check;
};

// A pulse whose step 2 has no RF and no gradient: for a spin at (x, 0, 0) with
// f = 0 that step has a zero field; the others do not.
SpinInput zeroFieldStep()
{
    SpinInput s;
    s.r = {1.0, 0.0, 0.0};
    s.M = {0.6, 0.0, 0.8};
    // With x = 1 and f = 0, bz is Gx alone: 35 Hz in the other steps and 0 in step 2, where the RF
    // is off too. M is not parallel to the field of the other steps, otherwise they would leave it
    // in place as well.
    s.pulse = constantPulse(1e-3, 6, 120.0, 0.4, 35.0);
    s.pulse.RFamp[2] = 0.0;
    s.pulse.Gx[2] = 0.0;
    return s;
}

FieldInput zeroFieldRows()
{
    // The same situation written as field rows: all three components vanish in step 2, so columns
    // 2 and 3 must be equal.
    FieldInput in = constantField(6, 120.0, -40.0, 35.0, 1e-3);
    in.M = {0.6, 0.0, 0.8};
    in.Bx[2] = in.By[2] = in.Bz[2] = 0.0;
    return in;
}

// The general case that many tests below start from: 64 steps with offset, position and a tilted
// M, so that no term of the field drops out through a zero. T1 and T2 stay infinite until a test
// sets them.
SpinInput shapedSpin()
{
    SpinInput s;
    // Position and offset that round in every product and sum of bz, so that
    // summing in another order shows.
    s.f = 31.7;
    s.r = {0.37, -1.3, 0.71};
    s.M = {0.3, -0.2, 0.9};
    s.pulse = shapedPulse(64);
    return s;
}

}  // namespace

TEST(Tracers, MatchClosedForms)
{
    const V3 M{0.3, -0.4, 0.5};
    // With no steps the trace is a single column, the M passed in, and no step length may be
    // needed to get there.
    const auto noSteps = [] {
        SpinInput s;
        s.M = {0.3, -0.4, 0.5};
        s.pulse = constantPulse(1e-3, 0, 0.0);
        s.T1 = s.T2 = 0.0;  // no step, so no effect
        // If relaxation were applied after all, T1 = T2 = 0 would turn the column into (0, 0, 7),
        // which cannot be mistaken for M.
        s.M0 = 7.0;
        return s;
    };
    // One step of 250 Hz for 1 ms, the RF given as a column: the values after
    // the first must not be used.
    const auto columnRf = [](std::vector<double> M) {
        // The first value of each waveform describes a quarter turn about x, 250 Hz for 1 ms. The
        // 999s behind it would give a very different angle if a second step were taken.
        SpinInput s;
        s.M = M;
        s.pulse = constantPulse(1e-3, 3, 999.0, 5.0, 999.0, 999.0, 999.0);
        s.pulse.RFamp[0] = 250.0;
        s.pulse.RFphase[0] = s.pulse.Gx[0] = s.pulse.Gy[0] = s.pulse.Gz[0] = 0.0;
        Args a = spinArgs(s);
        // Only RFamp is turned into a 3 x 1 column. That alone makes N equal 1, while the other
        // waveforms stay longer than needed, which the tracers accept.
        a[3] = pulseWith(s.pulse, "RFamp", column(s.pulse.RFamp));
        // One step: its duration is the whole, also where the fixtures give
        // one per step.
        standin::setField(a[3].get(), 0, "tp", standin::scalar(s.pulse.tp));
        return a;
    };
    // 100 Hz over 2.5 ms is a quarter turn whatever N is, so one step and 25 steps must end at the
    // same vector.
    const auto precessing = [](int N, std::vector<double> M) {
        SpinInput s;
        s.f = 100.0;
        s.M = M;
        s.pulse = constantPulse(2.5e-3, N, 0.0);
        return s;
    };
    // 250 Hz over 1 ms is a quarter turn in 10 steps: from z it ends at y, and the reverse tracer
    // given y must begin at z.
    const auto nutating = [](std::vector<double> M) {
        SpinInput s;
        s.M = M;
        s.pulse = constantPulse(1e-3, 10, 250.0);
        return s;
    };
    // Gradients at r act as the offset f + x*gx + y*gy + z*gz.
    const auto inGradients = [] {
        SpinInput s;
        s.f = 10.0;
        s.r = {1.5, -2.0, 0.5};
        s.M = {1, 0, 0};
        s.pulse = constantPulse(2e-3, 40, 0.0, 0.0, 40.0, 15.0, -20.0);
        return s;
    };
    // Comes to 10 + 60 - 30 - 10 = 30 Hz, so the expected trace is plain precession at 30 Hz. The
    // signs are mixed so that a swapped or dropped gradient gives another frequency.
    const double fGradients = 10.0 + 1.5 * 40.0 - 2.0 * 15.0 + 0.5 * -20.0;
    // bz is summed left to right, f + x*gx first: a large offset cancelled by
    // a gradient leaves y*gy exactly, where another order would round it at
    // the 1e-10 Hz level of the large terms (a phase error of 1e-11 rad here).
    const auto cancelling = [] {
        // f + x*gx is 1e6 - 1e6 = 0 exactly, so bz equals the y gradient, 123.4567 Hz, without any
        // rounding.
        SpinInput s;
        s.f = 1e6;
        s.r = {1.0, 1.0, 0.0};
        s.M = {1, 0, 0};
        s.pulse = constantPulse(10e-3, 40, 0.0, 0.0, -1e6, 123.4567, 0.0);
        return s;
    };
    // Free precession with relaxation, dt = 0.1 ms.
    const double dt = 1e-4, T1 = 0.01, T2 = 0.003;
    // The factors per step: E1 = exp(-0.01), about 0.990, and E2 = exp(-1/30), about 0.967.
    const double E1 = std::exp(-dt / T1), E2 = std::exp(-dt / T2);
    const auto relaxing = [=](double f, std::vector<double> M, double M0) {
        SpinInput s;
        s.f = f;
        s.M = M;
        s.M0 = M0;
        s.T1 = T1;
        s.T2 = T2;
        // The duration covers all ten steps, so 10 * dt gives steps of dt, the length that E1, E2
        // and theta are computed for.
        s.pulse = constantPulse(10 * dt, 10, 0.0);
        return decayArgs(s);
    };
    // Negative because precession is clockwise: 200 Hz for 0.1 ms turns by -0.02 of a circle per
    // step, about -0.126 rad.
    const double theta = -kTwoPi * 200.0 * dt;
    const auto pw = [](double E, std::size_t k) { return std::pow(E, static_cast<double>(k)); };

    // Many of the lambdas here hold references to the builders and constants above, so the table
    // must be used within this test and not be moved out of it.
    const ClosedForm cases[] = {
        {"N = 0, TraceSpin", mexFunction_TraceSpin, [&] { return spinArgs(noSteps()); }, 0,
         constantColumns(M)},
        {"N = 0, TraceSpinReverse", mexFunction_TraceSpinReverse,
         [&] { return spinArgs(noSteps()); }, 0, constantColumns(M)},
        {"N = 0, TraceSpinDecay", mexFunction_TraceSpinDecay,
         [&] { return decayArgs(noSteps()); }, 0, constantColumns(M)},
        {"N = 0, TraceSpinField", mexFunction_TraceSpinField,
         [] {
             // Field rows of length 0 stand for N = 0 here, since there is no pulse from which to
             // take the number of steps.
             FieldInput in = constantField(0, 0, 0, 0, 1e-3);
             in.M = {0.3, -0.4, 0.5};
             return fieldArgs(in);
         },
         0, constantColumns(M)},

        {"column RFamp is one step, TraceSpin", mexFunction_TraceSpin,
         [&] { return columnRf({0, 0, 1}); }, 1, nutation(250.0, 1e-3)},
        {"column RFamp is one step, TraceSpinReverse", mexFunction_TraceSpinReverse,
         [&] { return columnRf({0, 1, 0}); }, 1, nutation(250.0, 1e-3)},
        {"column Bx is one step, TraceSpinField", mexFunction_TraceSpinField,
         [] {
             // Bx becomes a 3 x 1 column and so sets N = 1. The 7s in the three inputs belong to
             // steps that must not be taken; using them would tilt the vector out of the y-z
             // plane.
             Args a = fieldArgs(constantField(3, 7.0, 7.0, 7.0, 1e-3));
             a[0] = column({250.0, 7.0, 7.0});
             a[1] = standin::row({0.0, 7.0, 7.0});
             a[2] = standin::row({0.0, 7.0, 7.0});
             return a;
         },
         1, nutation(250.0, 1e-3)},

        {"100 Hz for 2.5 ms in one step ends at -y", mexFunction_TraceSpin,
         [&] { return spinArgs(precessing(1, {1, 0, 0})); }, 1, precession(100.0, 2.5e-3)},
        {"100 Hz for 2.5 ms in 25 steps ends at -y", mexFunction_TraceSpin,
         [&] { return spinArgs(precessing(25, {1, 0, 0})); }, 25, precession(100.0, 1e-4)},
        {"Bz of 100 Hz for 2.5 ms ends at -y", mexFunction_TraceSpinField,
         [] {
             // Column 0 has to lie across the field to precess, so the default start along z is
             // replaced.
             FieldInput in = constantField(25, 0.0, 0.0, 100.0, 2.5e-3);
             in.M = {1, 0, 0};
             return fieldArgs(in);
         },
         25, precession(100.0, 1e-4)},
        {"reverse from -y at 100 Hz starts at +x", mexFunction_TraceSpinReverse,
         [&] { return spinArgs(precessing(25, {0, -1, 0})); }, 25, precession(100.0, 1e-4)},

        {"250 Hz for 1 ms tips z into y", mexFunction_TraceSpin,
         [&] { return spinArgs(nutating({0, 0, 1})); }, 10, nutation(250.0, 1e-4)},
        {"Bx of 250 Hz for 1 ms tips z into y", mexFunction_TraceSpinField,
         [] { return fieldArgs(constantField(10, 250.0, 0.0, 0.0, 1e-3)); }, 10,
         nutation(250.0, 1e-4)},
        {"reverse from y under 250 Hz starts at z", mexFunction_TraceSpinReverse,
         [&] { return spinArgs(nutating({0, 1, 0})); }, 10, nutation(250.0, 1e-4)},

        {"gradients act as an offset", mexFunction_TraceSpin,
         [&] { return spinArgs(inGradients()); }, 40, precession(fGradients, 5e-5)},
        {"bz summed left to right", mexFunction_TraceSpin,
         [&] { return spinArgs(cancelling()); }, 40, precession(123.4567, 2.5e-4)},

        {"|M| kept, TraceSpin", mexFunction_TraceSpin, [] { return spinArgs(shapedSpin()); }, 64,
         lengthKept()},
        {"|M| kept, TraceSpinReverse", mexFunction_TraceSpinReverse,
         [] { return spinArgs(shapedSpin()); }, 64, lengthKept()},
        {"|M| kept, TraceSpinField", mexFunction_TraceSpinField,
         [] { return fieldArgs(fieldRowsOf(shapedSpin())); }, 64, lengthKept()},
        {"zero M stays zero", mexFunction_TraceSpin,
         [] {
             // The comparison is exact: sums and products of zeros give zero, so even the smallest
             // nonzero value would mean that something was added.
             SpinInput s = shapedSpin();
             s.M = {0, 0, 0};
             return spinArgs(s);
         },
         64, constantColumns({0, 0, 0})},

        {"zero-field step copies the column, TraceSpin", mexFunction_TraceSpin,
         [] { return spinArgs(zeroFieldStep()); }, 6, columnRepeats(3)},
        {"zero-field step copies the column, TraceSpinReverse", mexFunction_TraceSpinReverse,
         [] { return spinArgs(zeroFieldStep()); }, 6, columnRepeats(3)},
        {"zero-field step copies the column, TraceSpinField", mexFunction_TraceSpinField,
         [] { return fieldArgs(zeroFieldRows()); }, 6, columnRepeats(3)},

        // Relaxation: ten steps, each rounding at about 1e-16, against pow and
        // cos of k*theta.
        {"transverse decay (E2^k, 0, 0)", mexFunction_TraceSpinDecay,
         [&] { return relaxing(0.0, {1, 0, 0}, 0.0); }, 10,
         columnsAre([&](std::size_t k) { return V3{pw(E2, k), 0.0, 0.0}; }, 1e-14)},
        {"recovery 1 - E1^k", mexFunction_TraceSpinDecay,
         [&] { return relaxing(0.0, {0, 0, 0}, 1.0); }, 10,
         columnsAre([&](std::size_t k) { return V3{0.0, 0.0, 1.0 - pw(E1, k)}; }, 1e-14)},
        {"precession and decay (E2^k cos k theta, E2^k sin k theta, 0)",
         mexFunction_TraceSpinDecay, [&] { return relaxing(200.0, {1, 0, 0}, 0.0); }, 10,
         columnsAre(
             [&](std::size_t k) {
                 const double a = theta * static_cast<double>(k);
                 return V3{pw(E2, k) * std::cos(a), pw(E2, k) * std::sin(a), 0.0};
             },
             1e-14)},
        // Under a field along x, T2 = 0 and no T1: the rotation tips (0, 0, 1)
        // by a = 2*pi*250*dt first, then the transverse part is lost.
        {"relaxation acts on the rotated vector", mexFunction_TraceSpinDecay,
         [] {
             // 250 Hz for 0.5 ms is an eighth of a turn, so the rotation gives (0, 0.707, 0.707)
             // and T2 = 0 then removes y. In the opposite order there would be no transverse part
             // to lose yet, and y would remain.
             SpinInput s;
             s.T2 = 0.0;
             s.pulse = constantPulse(5e-4, 1, 250.0);
             return decayArgs(s);
         },
         1,
         columnsAre(
             [](std::size_t k) { return k == 0 ? V3{0, 0, 1} : V3{0, 0, std::cos(kTwoPi / 8)}; },
             1e-14)},
        {"T1 = T2 = 0 give (0, 0, M0) from column 1", mexFunction_TraceSpinDecay,
         [] {
             // With both factors exp(-dt/T) at 0, Mz is (Mz - 0.7) * 0 + 0.7, which is 0.7 without
             // rounding. The comparison can therefore be exact, even though the pulse before it
             // rotates the vector by arbitrary angles.
             SpinInput s = shapedSpin();
             s.T1 = s.T2 = 0.0;
             s.M0 = 0.7;
             return decayArgs(s);
         },
         64,
         columnsAre(
             [](std::size_t k) { return k == 0 ? V3{0.3, -0.2, 0.9} : V3{0, 0, 0.7}; }, 0.0)},
    };
    for (const ClosedForm& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept in a variable because run() passes on bare pointers to these arrays.
        const Args args = c.args();
        const standin::CallResult out = run(c.tracer, args);
        ASSERT_TRUE(out.ok()) << out.id << " " << out.message;
        const Trace t = traceOf(out, c.N);
        // traceOf reports a wrong number of columns without stopping, so the check is skipped then
        // instead of adding a failure for each column.
        if (t.columns() == c.N + 1)
            c.check(t);
    }
}

TEST(Tracers, ReverseStartTracedForwardsGivesTheSameTrajectory)
{
    SpinInput s = shapedSpin();
    // For the reverse tracer M is the vector at the end of the pulse, and column 0 of its result
    // is the start that leads there.
    s.M = {-0.5, 0.1, 0.7};
    const standin::CallResult back = run(mexFunction_TraceSpinReverse, spinArgs(s));
    ASSERT_TRUE(back.ok()) << back.message;
    const Trace reverse = traceOf(back, 64);

    SpinInput start = s;
    // Feeds column 0 of the reverse trace into the forward tracer under the same pulse. All 65
    // columns must agree, not just the ends.
    start.M = {reverse.Mx[0], reverse.My[0], reverse.Mz[0]};
    const standin::CallResult fwd = run(mexFunction_TraceSpin, spinArgs(start));
    ASSERT_TRUE(fwd.ok()) << fwd.message;
    const Trace forward = traceOf(fwd, 64);
    // 64 steps back and up to 64 forward, each rounding at about 1e-16.
    expectSameTrace(forward, reverse, kTol);
    // Ties the result to the M asked for. Without it, two tracers that agree with each other but
    // miss the given end would pass.
    expectNear(forward.column(64), {-0.5, 0.1, 0.7}, kTol, 64);
}

TEST(Tracers, FieldRowsOfAPulseReproduceTraceSpin)
{
    // fieldRowsOf works out Bx, By and Bz in the test itself, so the comparison checks how
    // TraceSpin turns amplitude, phase, offset and gradients into a field, apart from the rotation
    // that both share in result.
    const SpinInput s = shapedSpin();
    const standin::CallResult pulse = run(mexFunction_TraceSpin, spinArgs(s));
    const standin::CallResult field = run(mexFunction_TraceSpinField, fieldArgs(fieldRowsOf(s)));
    ASSERT_TRUE(pulse.ok() && field.ok()) << pulse.message << field.message;
    expectSameTrace(traceOf(field, 64), traceOf(pulse, 64), kTol);
}

TEST(Tracers, DecayWithHugeRelaxationTimesIsTraceSpin)
{
    SpinInput s = shapedSpin();
    s.T1 = s.T2 = 1e300;  // E1 = E2 = 1, but Mz still passes through (Mz - M0) + M0
    // A nonzero M0 makes the subtraction and addition round, so the comparison needs a tolerance;
    // any real recovery would pull Mz towards 0.4.
    s.M0 = 0.4;
    const standin::CallResult decay = run(mexFunction_TraceSpinDecay, decayArgs(s));
    const standin::CallResult plain = run(mexFunction_TraceSpin, spinArgs(s));
    ASSERT_TRUE(decay.ok() && plain.ok()) << decay.message << plain.message;
    expectSameTrace(traceOf(decay, 64), traceOf(plain, 64), kTol);
}

TEST(Tracers, DecayEndsWhereSimEnsembleTakesTheSameSpin)
{
    // Same field (B1 = 1, cs = f, B0 = 0), same steps in the same order. They
    // agree to the last bit but for sin and cos: SimEnsemble takes them from a
    // vectorised sincos (within about 1 ulp) where the CPU has SIMD lanes.
    SpinInput s = shapedSpin();
    // Times short enough to matter, so that relaxation is compared along with the rotation.
    s.T1 = 0.02;
    s.T2 = 0.004;
    s.M0 = 0.9;
    const standin::CallResult decay = run(mexFunction_TraceSpinDecay, decayArgs(s));
    ASSERT_TRUE(decay.ok()) << decay.message;
    const Trace t = traceOf(decay, 64);

    Spin spin;
    spin.r = s.r;
    spin.M = s.M;
    // The tracer's offset f enters SimEnsemble as the chemical shift of the spin. r, M and the
    // relaxation values carry over unchanged.
    spin.cs = s.f;
    spin.T1 = s.T1;
    spin.T2 = s.T2;
    spin.M0 = s.M0;
    const standin::Array spins = spinArray({spin});
    const standin::Array pulse = pulseStruct(s.pulse);
    const standin::CallResult sim =
        standin::call(mexFunction_SimEnsemble, 1, {spins.get(), pulse.get()});
    ASSERT_TRUE(sim.ok()) << sim.message;
    // SimEnsemble returns spins after the whole pulse, so its M belongs beside column 64, the last
    // of the 65.
    const std::vector<double> M = fieldValues(sim.results[0], 0, "M");
    expectNear(t.column(64), {M[0], M[1], M[2]}, kTol, 64);
}

TEST(Tracers, PulseIsReadByPositionAndOnlyRealPartsCount)
{
    const SpinInput s = shapedSpin();
    const standin::CallResult plain = run(mexFunction_TraceSpin, spinArgs(s));
    ASSERT_TRUE(plain.ok()) << plain.message;

    // Other names in the same order, and a field after the six: the same trace.
    Args renamed = spinArgs(s);
    // Only the order of the six fields stays the same. A tracer that looked them up by name would
    // fail on this struct.
    renamed[3] = pulseArray({s.pulse}, {"T", "amp", "phase", "g1", "g2", "g3"});
    standin::setField(renamed[3].get(), 0, "extra", standin::scalar(5.0));
    // Imaginary parts on every numeric argument and waveform: ignored.
    Args complex = spinArgs(s);
    // Imaginary parts are large compared with the real ones, so using them, for instance through a
    // magnitude, would change the trace visibly.
    complex[0] = standin::complexArray({1, 1}, {s.f}, {3.0});
    complex[1] = standin::complexArray({1, 3}, s.r, {1, 2, 3});
    complex[2] = standin::complexArray({1, 3}, s.M, {4, 5, 6});
    complex[3] = pulseWith(s.pulse, "RFamp",
                           standin::complexArray({1, 64}, s.pulse.RFamp,
                                                 std::vector<double>(64, 100.0)));
    for (const Args* args : {&renamed, &complex}) {
        const standin::CallResult out = run(mexFunction_TraceSpin, *args);
        ASSERT_TRUE(out.ok()) << out.message;
        // Exact equality is required here, since neither the names nor the imaginary parts may
        // enter the arithmetic.
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(standin::deepEqual(out.results[c], plain.results[c])) << "result " << c + 1;
    }
}

TEST(Tracers, FewerResultsThanThreeAreGiven)
{
    const standin::Gateway tracers[] = {mexFunction_TraceSpin, mexFunction_TraceSpinReverse};
    for (standin::Gateway tracer : tracers) {
        const Args args = spinArgs(shapedSpin());
        const standin::CallResult all = run(tracer, args);
        ASSERT_TRUE(all.ok()) << all.message;
        // Asking for 0 results still yields one, as a MATLAB call without an output variable sets
        // ans.
        for (int nlhs : {0, 1, 2}) {
            SCOPED_TRACE(nlhs);
            const standin::CallResult out = run(tracer, args, nlhs);
            ASSERT_TRUE(out.ok()) << out.id << " " << out.message;
            ASSERT_EQ(out.results.size(), static_cast<std::size_t>(nlhs > 0 ? nlhs : 1));
            // The results given must be the first of the full set, unchanged: with nlhs = 2 these
            // are Mx and My.
            for (std::size_t c = 0; c < out.results.size(); ++c)
                EXPECT_TRUE(standin::deepEqual(out.results[c], all.results[c]));
        }
    }
    FieldInput in = constantField(4, 1.0, 2.0, 3.0, 1e-3);
    const standin::CallResult one = run(mexFunction_TraceSpinField, fieldArgs(in), 1);
    EXPECT_TRUE(one.ok()) << one.message;
    SpinInput s = shapedSpin();
    const standin::CallResult two = run(mexFunction_TraceSpinDecay, decayArgs(s), 2);
    EXPECT_TRUE(two.ok()) << two.message;
}

namespace {

// args is a function for the same reason as in ClosedForm. nlhs stays at 3 except in the cases
// that ask for one result too many.
struct BadCall {
    const char* name;
    standin::Gateway tracer;
    std::function<Args()> args;
    const char* id;
    int nlhs = 3;
};

// Starts from a call that is valid and spoils one argument, so the error can be traced to that
// one: 0 is f, 1 r, 2 M and 3 the pulse.
Args spinArgsWith(std::size_t k, standin::Array value)
{
    return replaced(spinArgs(shapedSpin()), k, std::move(value));
}

Args pulseArgsWith(const char* field, standin::Array value)
{
    const SpinInput s = shapedSpin();
    // Spoils one field inside the pulse and leaves the other five and the arguments around it
    // valid.
    return replaced(spinArgs(s), 3, pulseWith(s.pulse, field, std::move(value)));
}

Args decayArgsWith(std::size_t k, standin::Array value)
{
    SpinInput s = shapedSpin();
    // Gives the call ordinary relaxation times before argument k is replaced; 4, 5 and 6 are T1,
    // T2 and M0.
    s.T1 = 0.1;
    s.T2 = 0.01;
    return replaced(decayArgs(s), k, std::move(value));
}

Args fieldArgsWith(std::size_t k, standin::Array value)
{
    // Eight steps, so By and Bz need 8 values each. Index 0 to 2 are the field rows, 3 is M and 4
    // is tp.
    return replaced(fieldArgs(constantField(8, 10.0, 20.0, 30.0, 1e-3)), k, std::move(value));
}

template <class Spoil>
Args spinArgsSpoiled(Spoil spoil)
{
    // spoil changes the plain vectors before the arrays are made, which is the easy way to get a
    // wrong length: after pop_back RFphase has 63 values while RFamp still asks for 64.
    SpinInput s = shapedSpin();
    spoil(s);
    return spinArgs(s);
}

}  // namespace

TEST(Tracers, RejectMalformedCallsWithoutSideEffects)
{
    const auto num = [](double v) { return standin::scalar(v); };
    const auto int32 = [](std::size_t n) { return standin::zeros({1, n}, mxINT32_CLASS); };
    // A 0 x 0 double array has the right class, so it passes a test for double and must be caught
    // by its length.
    const auto none = [] { return standin::zeros({0, 0}); };
    const auto pulse = mexFunction_TraceSpin;
    const auto reverse = mexFunction_TraceSpinReverse;
    const auto decay = mexFunction_TraceSpinDecay;
    const auto field = mexFunction_TraceSpinField;
    // The ids carry the name of the tracer called, so the same mistake appears under several
    // names, such as TraceSpin:tooShort and TraceSpinDecay:tooShort.
    const BadCall cases[] = {
        {"three arguments", pulse,
         [] {
             Args a = spinArgs(shapedSpin());
             a.pop_back();
             return a;
         },
         "TraceSpin:nargin"},
        {"five arguments", pulse, [&] {
             Args a = spinArgs(shapedSpin());
             a.push_back(num(1));
             return a;
         },
         "TraceSpin:nargin"},
        {"four results", pulse, [] { return spinArgs(shapedSpin()); }, "TraceSpin:nargout", 4},
        {"f of class int32", pulse, [&] { return spinArgsWith(0, int32(1)); },
         "TraceSpin:notDouble"},
        {"f empty", pulse, [&] { return spinArgsWith(0, none()); }, "TraceSpin:tooShort"},
        {"r of two values", pulse, [] { return spinArgsWith(1, standin::row({1, 2})); },
         "TraceSpin:tooShort"},
        {"M of two values", pulse, [] { return spinArgsWith(2, standin::row({0, 1})); },
         "TraceSpin:tooShort"},
        {"M single", pulse, [] { return spinArgsWith(2, standin::zeros({1, 3}, mxSINGLE_CLASS)); },
         "TraceSpin:notDouble"},
        {"pulse not a struct", pulse, [&] { return spinArgsWith(3, num(1)); },
         "TraceSpin:notStruct"},
        {"empty pulse array", pulse, [] { return spinArgsWith(3, pulseArray({})); },
         "TraceSpin:emptyStruct"},
        {"pulse of five fields", pulse,
         [] {
             // Everything but Gz, the sixth field. The count has to be checked first, as the pulse
             // is read by position.
             const std::vector<std::string> five{"tp", "RFamp", "RFphase", "Gx", "Gy"};
             return spinArgsWith(3, standin::structArray(five));
         },
         "TraceSpin:tooFewFields"},
        {"tp empty", pulse, [&] { return pulseArgsWith("tp", none()); }, "TraceSpin:tooShort"},
        {"RFamp of 0 x 64: N = 64, no values", pulse,
         [] { return pulseArgsWith("RFamp", standin::zeros({0, 64})); }, "TraceSpin:tooShort"},
        {"RFamp of class int32", pulse, [&] { return pulseArgsWith("RFamp", int32(64)); },
         "TraceSpin:notDouble"},
        {"RFphase short", pulse,
         [] { return spinArgsSpoiled([](SpinInput& s) { s.pulse.RFphase.pop_back(); }); },
         "TraceSpin:tooShort"},
        {"Gx short", pulse,
         [] { return spinArgsSpoiled([](SpinInput& s) { s.pulse.Gx = {1.0}; }); },
         "TraceSpin:tooShort"},
        {"Gz empty", pulse,
         [] { return spinArgsSpoiled([](SpinInput& s) { s.pulse.Gz.clear(); }); },
         "TraceSpin:tooShort"},

        {"reverse: three arguments", reverse,
         [] {
             Args a = spinArgs(shapedSpin());
             a.pop_back();
             return a;
         },
         "TraceSpinReverse:nargin"},
        {"reverse: four results", reverse, [] { return spinArgs(shapedSpin()); },
         "TraceSpinReverse:nargout", 4},
        {"reverse: r empty", reverse, [&] { return spinArgsWith(1, none()); },
         "TraceSpinReverse:tooShort"},
        {"reverse: Gy short", reverse,
         [] { return spinArgsSpoiled([](SpinInput& s) { s.pulse.Gy.resize(10); }); },
         "TraceSpinReverse:tooShort"},

        {"decay: four arguments", decay, [] { return spinArgs(shapedSpin()); },
         "TraceSpinDecay:nargin"},
        {"decay: four results", decay, [] { return decayArgs(shapedSpin()); },
         "TraceSpinDecay:nargout", 4},
        {"decay: T1 empty", decay, [&] { return decayArgsWith(4, none()); },
         "TraceSpinDecay:tooShort"},
        {"decay: T2 of class int32", decay, [&] { return decayArgsWith(5, int32(1)); },
         "TraceSpinDecay:notDouble"},
        {"decay: M0 empty", decay, [&] { return decayArgsWith(6, none()); },
         "TraceSpinDecay:tooShort"},
        {"decay: M of one value", decay, [&] { return decayArgsWith(2, num(1)); },
         "TraceSpinDecay:tooShort"},
        {"decay: pulse not a struct", decay, [&] { return decayArgsWith(3, num(1)); },
         "TraceSpinDecay:notStruct"},

        {"field: four arguments", field,
         [] {
             // Dropping the last argument leaves four, which is the right number for TraceSpin but
             // one short for TraceSpinField.
             Args a = fieldArgs(constantField(8, 10.0, 20.0, 30.0, 1e-3));
             a.pop_back();
             return a;
         },
         "TraceSpinField:nargin"},
        {"field: four results", field,
         [] { return fieldArgs(constantField(8, 10.0, 20.0, 30.0, 1e-3)); },
         "TraceSpinField:nargout", 4},
        {"field: Bx of class int32", field, [&] { return fieldArgsWith(0, int32(8)); },
         "TraceSpinField:notDouble"},
        {"field: Bx of 0 x 8: N = 8, no values", field,
         [] { return fieldArgsWith(0, standin::zeros({0, 8})); }, "TraceSpinField:tooShort"},
        {"field: By shorter than Bx", field,
         [] { return fieldArgsWith(1, standin::row(std::vector<double>(7, 1.0))); },
         "TraceSpinField:tooShort"},
        {"field: Bz empty", field, [&] { return fieldArgsWith(2, none()); },
         "TraceSpinField:tooShort"},
        {"field: Bz logical", field,
         [] { return fieldArgsWith(2, standin::zeros({1, 8}, mxLOGICAL_CLASS)); },
         "TraceSpinField:notDouble"},
        {"field: M of two values", field, [] { return fieldArgsWith(3, standin::row({1, 0})); },
         "TraceSpinField:tooShort"},
        {"field: tp empty", field, [&] { return fieldArgsWith(4, none()); },
         "TraceSpinField:tooShort"},
        {"field: tp a struct", field, [&] { return fieldArgsWith(4, pulseStruct(Pulse{})); },
         "TraceSpinField:notDouble"},
    };
    // The checks are EXPECT, so one case that goes wrong does not hide the others. After a refusal
    // there must be no result, no changed argument and no memory left behind.
    for (const BadCall& c : cases) {
        SCOPED_TRACE(c.name);
        const Args args = c.args();
        const standin::CallResult out = run(c.tracer, args, c.nlhs);
        EXPECT_TRUE(out.failed);
        EXPECT_EQ(out.id, c.id) << out.message;
        EXPECT_TRUE(out.results.empty());
        EXPECT_FALSE(out.argsModified);
        EXPECT_FALSE(out.wroteBeyondSlots);
        EXPECT_EQ(out.leaked, 0);
    }
}

TEST(Tracers, MessagesNameTheArgumentAndField)
{
    // The calls run while this table is being filled, and their argument lists are gone
    // afterwards; the message is read later from the stored CallResult.
    const std::pair<standin::CallResult, const char*> cases[] = {
        {run(mexFunction_TraceSpin, spinArgsWith(1, standin::row({1, 2}))),
         "TraceSpin: argument 2 (r) has 2 values, 3 are needed"},
        {run(mexFunction_TraceSpinReverse,
             spinArgsSpoiled([](SpinInput& s) { s.pulse.RFphase.resize(60); })),
         "TraceSpinReverse: pulse: field 'RFphase' has 60 values, 64 are needed (one per step)"},
        {run(mexFunction_TraceSpinDecay, spinArgs(shapedSpin())),
         "TraceSpinDecay: 7 arguments are needed (f, r, M, pulse, T1, T2, M0), 4 given"},
        {run(mexFunction_TraceSpinField, fieldArgsWith(1, standin::row({1, 2, 3}))),
         "TraceSpinField: argument 2 (By) has 3 values, 8 are needed (one per step)"},
        {run(mexFunction_TraceSpin, spinArgs(shapedSpin()), 4),
         "TraceSpin: gives at most 3 results, 4 requested"},
    };
    // Compares the whole text, where the test above looks at the id alone. Rewording a message, or
    // changing how it counts arguments from 1, therefore needs a change here.
    for (const auto& c : cases)
        EXPECT_EQ(c.first.message, c.second);
}
