// Fields up to the largest double through every field path: the ensemble
// simulators, the recorders and the tracers, through the stand-in host.
// A field B in steps of dt turns as B/S does in steps of dt*S (S a power of
// 2, so that B*dt is the same double); and a product or sum that leaves the
// double range (x*Gx, B1*RFamp, cs + B0 + r.G) or an angle 2*pi*|B|*dt that
// does is refused as outOfRange, naming the spin, the field and the step,
// never returned as NaN.

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "gateways.h"

using namespace fixtures;

namespace {

// Fields of order 1 Hz times kS lie between 4.5e307 and the largest double,
// beyond realmax/(2*pi) = 2.9e307 where -2*pi*|B| overflows. Steps of
// kDt/kS = 2^-1019 s are still normal doubles (a subnormal dt would carry
// fewer digits than the field), so each turns by some 50 to 150 rad.
constexpr double kS = 0x1p1023;
constexpr double kDt = 16.0;
constexpr int kN = 8;
constexpr int kSpins = 9;  // a full lane block of any width, and one more

using Args = std::vector<standin::Array>;

standin::CallResult run(standin::Gateway g, int nlhs, const Args& args)
{
    std::vector<const mxArray*> raw;
    for (const standin::Array& a : args)
        raw.push_back(a.get());
    return standin::call(g, nlhs, raw);
}

// Every number a call returned, in order: each spin's M (real, then
// imaginary parts) for a spin array, the real then imaginary values of a
// numeric result.
std::vector<double> flatten(const standin::CallResult& out)
{
    std::vector<double> v;
    for (const mxArray* r : out.results) {
        if (mxIsStruct(r)) {
            for (mwIndex i = 0; i < mxGetNumberOfElements(r); ++i) {
                for (double x : fieldValues(r, i, "M"))
                    v.push_back(x);
                for (double x : fieldImag(r, i, "M"))
                    v.push_back(x);
            }
        } else {
            for (double x : standin::realValues(r))
                v.push_back(x);
            for (double x : standin::imagValues(r))
                v.push_back(x);
        }
    }
    return v;
}

// Spins at varied M, unit length, no relaxation.
std::vector<Spin> spins()
{
    std::vector<Spin> s(kSpins);
    for (int i = 0; i < kSpins; ++i) {
        const double a = 0.7 * i, b = 0.3 + 0.4 * i;
        s[i].M = {std::sin(b) * std::cos(a), std::sin(b) * std::sin(a), std::cos(b)};
    }
    return s;
}

// A pulse of kN steps of kDt/S with RF amplitudes `rf`*S around 1 and
// gradient rows g*S; the phases vary.
Pulse pulse(double S, double rf, double gx = 0.0, double gz = 0.0)
{
    Pulse p = constantPulse(kN * kDt / S, kN, 0.0);
    for (int k = 0; k < kN; ++k) {
        p.RFamp[k] = rf * (0.5 + 0.1 * k) * S;
        p.RFphase[k] = 0.9 * k;
        p.Gx[k] = gx * (1.0 - 0.05 * k) * S;
        p.Gz[k] = gz * (0.5 + 0.06 * k) * S;
    }
    return p;
}

Pulse rfScaled(Pulse p, double factor)
{
    for (double& amp : p.RFamp)
        amp *= factor;
    return p;
}

// The spins with offsets cs*S and B0*S (varied per spin) and positions r.
std::vector<Spin> scaledSpins(double S, double cs, double B0, std::vector<double> r = {0, 0, 0})
{
    std::vector<Spin> s = spins();
    for (int i = 0; i < kSpins; ++i) {
        s[i].cs = cs * (0.5 + 0.05 * i) * S;
        s[i].B0 = B0 * (0.4 + 0.05 * i) * S;
        s[i].r = {r[0] * (1 + 0.1 * i), r[1], r[2] * (1 - 0.05 * i)};
    }
    return s;
}

Args spinsAndPulse(const std::vector<Spin>& s, const Pulse& p)
{
    Args a;
    a.push_back(spinArray(s));
    a.push_back(pulseStruct(p));
    return a;
}

Args traceArgs(double f, std::vector<double> r, const Pulse& p)
{
    Args a;
    a.push_back(standin::scalar(f));
    a.push_back(standin::row(r));
    a.push_back(standin::row({0.6, 0.0, 0.8}));
    a.push_back(pulseStruct(p));
    return a;
}

struct Case {
    const char* name;
    standin::Gateway gateway;
    int nlhs;
    std::function<Args(double S)> args;  // the call with fields scaled by S
};

std::vector<Case> largeFieldCases()
{
    using S = double;
    return {
        {"SimEnsemble, RFamp", mexFunction_SimEnsemble, 1,
         [](S s) { return spinsAndPulse(scaledSpins(s, 0, 0), pulse(s, 1.0)); }},
        {"SimEnsemble, cs and B0 with the RF", mexFunction_SimEnsemble, 1,
         [](S s) { return spinsAndPulse(scaledSpins(s, 0.6, 0.5), pulse(s, 0.3)); }},
        {"SimEnsemble, r.G", mexFunction_SimEnsemble, 1,
         [](S s) { return spinsAndPulse(scaledSpins(s, 0, 0, {0.5, 0, 0.3}), pulse(s, 0.2, 1.0, 0.5)); }},
        {"SimEnsemble, B1*RFamp", mexFunction_SimEnsemble, 1,
         [](S s) {
             std::vector<Spin> sp = scaledSpins(s, 0, 0);
             for (Spin& x : sp)
                 x.B1 = {0x1p600};
             return spinsAndPulse(sp, rfScaled(pulse(s, 1.0), 0x1p-600));
         }},
        {"SimEnsembleComplex, complex B1*RFamp and cs", mexFunction_SimEnsembleComplex, 1,
         [](S s) {
             std::vector<Spin> sp = scaledSpins(s, 0.4, 0);
             for (Spin& x : sp) {
                 x.B1 = {0.6 * 0x1p600};
                 x.B1i = {0.8 * 0x1p600};
             }
             return spinsAndPulse(sp, rfScaled(pulse(s, 0.8), 0x1p-600));
         }},
        {"SimEnsembleIdeal, RFamp and B0", mexFunction_SimEnsembleIdeal, 1,
         [](S s) { return spinsAndPulse(scaledSpins(s, 0, 0.8), pulse(s, 0.7)); }},
        {"SimEnsembleMultiTx, two channels", mexFunction_SimEnsembleMultiTx, 1,
         [](S s) {
             std::vector<Spin> sp = scaledSpins(s, 0.3, 0);
             for (Spin& x : sp) {
                 x.B1 = {0.5, -0.4};
                 x.B1i = {0.2, 0.3};
             }
             Pulse a = pulse(s, 1.0), b = pulse(s, 0.8);
             for (double& ph : b.RFphase)
                 ph += 1.3;
             Args args;
             args.push_back(spinArray(sp));
             args.push_back(pulseArray({a, b}));
             return args;
         }},
        {"RecordEnsemble, RFamp and cs", mexFunction_RecordEnsemble, 2,
         [](S s) { return spinsAndPulse(scaledSpins(s, 0.5, 0), pulse(s, 0.8)); }},
        {"RecordEnsembleUniform, RFamp and r.G", mexFunction_RecordEnsembleUniform, 2,
         [](S s) {
             Args a = spinsAndPulse(scaledSpins(s, 0, 0, {0.4, 0, 0}), pulse(s, 0.8, 0.9));
             a.push_back(standin::scalar(kInf));
             a.push_back(standin::scalar(kInf));
             a.push_back(standin::scalar(1.0));
             return a;
         }},
        {"RecordPrecession, cs and r.G", mexFunction_RecordPrecession, 3,
         [](S s) { return spinsAndPulse(scaledSpins(s, 0.5, 0, {0, 0, 0.6}), pulse(s, 0, 0, 0.7)); }},
        {"TraceSpin, offset and RFamp", mexFunction_TraceSpin, 3,
         [](S s) { return traceArgs(0.7 * s, {0, 0, 0}, pulse(s, 0.8)); }},
        {"TraceSpinReverse, r.G and RFamp", mexFunction_TraceSpinReverse, 3,
         [](S s) { return traceArgs(0.0, {0.5, 0, 0.2}, pulse(s, 0.6, 1.0, 0.4)); }},
        {"TraceSpinDecay, offset and RFamp", mexFunction_TraceSpinDecay, 3,
         [](S s) {
             Args a = traceArgs(0.9 * s, {0, 0, 0}, pulse(s, 0.5));
             a.push_back(standin::scalar(kInf));
             a.push_back(standin::scalar(kInf));
             a.push_back(standin::scalar(1.0));
             return a;
         }},
        {"TraceSpinField, the field rows", mexFunction_TraceSpinField, 3,
         [](S s) {
             std::vector<double> bx, by, bz;
             for (int k = 0; k < kN; ++k) {
                 bx.push_back(0.6 * std::cos(0.4 * k) * s);
                 by.push_back(0.5 * std::sin(0.7 * k) * s);
                 bz.push_back((0.3 - 0.1 * k) * s);
             }
             Args a;
             a.push_back(standin::row(bx));
             a.push_back(standin::row(by));
             a.push_back(standin::row(bz));
             a.push_back(standin::row({0.0, 0.6, 0.8}));
             a.push_back(standin::scalar(kN * kDt / s));
             return a;
         }},
    };
}

TEST(LargeFields, TurnAsTheSameFieldsScaledDown)
{
    // Tolerance: the large fields' angles (50 to 150 rad) are rounded in
    // another order, about 1 ulp of such an angle per step, over 8 steps;
    // signals sum 9 spins.
    for (const Case& c : largeFieldCases()) {
        SCOPED_TRACE(c.name);
        const standin::CallResult big = run(c.gateway, c.nlhs, c.args(kS));
        const standin::CallResult small = run(c.gateway, c.nlhs, c.args(1.0));
        ASSERT_TRUE(big.ok()) << big.id << ": " << big.message;
        ASSERT_TRUE(small.ok()) << small.id << ": " << small.message;
        const std::vector<double> got = flatten(big), want = flatten(small);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t j = 0; j < got.size(); ++j)
            EXPECT_NEAR(got[j], want[j], 1e-11) << "value " << j;
    }
}

// Each row: a call in which one step cannot be taken in doubles, and the
// words its message must hold.
struct Fault {
    const char* name;
    standin::Gateway gateway;
    int nlhs;
    std::function<Args()> args;
    std::string id;
    std::vector<std::string> words;
};

// The spins of spins(), spin 3 given `set`.
std::vector<Spin> withSpin3(const std::function<void(Spin&)>& set)
{
    std::vector<Spin> s = spins();
    set(s[2]);
    return s;
}

// A pulse of kN ordinary steps, step 5 given `set`.
Pulse withStep5(const std::function<void(Pulse&)>& set)
{
    Pulse p = pulse(1.0, 0.8, 0.5);
    set(p);
    return p;
}

std::vector<Fault> faults()
{
    const auto gx5 = [](Pulse& p) { p.Gx[4] = 1e300; };
    const auto atX = [](Spin& s) { s.r = {1e10, 0, 0}; };
    return {
        {"r.G overflows", mexFunction_SimEnsemble, 1,
         [=] { return spinsAndPulse(withSpin3(atX), withStep5(gx5)); },
         "SimEnsemble:outOfRange", {"spin 3", "step 5", "x*Gx", "Inf"}},
        {"cs + B0 overflows", mexFunction_SimEnsemble, 1,
         [] {
             return spinsAndPulse(withSpin3([](Spin& s) { s.cs = s.B0 = 1e308; }), pulse(1.0, 0.8));
         },
         "SimEnsemble:outOfRange", {"spin 3", "step 1", "bz = cs + B0 + r.G"}},
        {"B1*RFamp overflows", mexFunction_SimEnsemble, 1,
         [] {
             return spinsAndPulse(withSpin3([](Spin& s) { s.B1 = {1e200}; }),
                                  withStep5([](Pulse& p) { p.RFamp[4] = 1e200; }));
         },
         "SimEnsemble:outOfRange", {"spin 3", "step 5", "B1*RFamp"}},
        {"the angle of a long step overflows", mexFunction_SimEnsemble, 1,
         [] {
             Pulse p = pulse(1.0, 0.8);
             p.RFamp[4] = 1e300;
             p.tp = kN * 1e10;
             return spinsAndPulse(spins(), p);
         },
         "SimEnsemble:outOfRange", {"spin 1", "step 5", "step angle"}},
        {"complex B1*RFamp overflows", mexFunction_SimEnsembleComplex, 1,
         [] {
             return spinsAndPulse(withSpin3([](Spin& s) { s.B1 = {1e200}; s.B1i = {1e200}; }),
                                  withStep5([](Pulse& p) { p.RFamp[4] = 1e200; }));
         },
         "SimEnsembleComplex:outOfRange", {"spin 3", "step 5", "B1*RFamp"}},
        {"ideal, r.G overflows", mexFunction_SimEnsembleIdeal, 1,
         [=] { return spinsAndPulse(withSpin3(atX), withStep5(gx5)); },
         "SimEnsembleIdeal:outOfRange", {"spin 3", "step 5", "x*Gx"}},
        {"channels, B1*RFamp overflows", mexFunction_SimEnsembleMultiTx, 1,
         [] {
             std::vector<Spin> s = spins();
             for (Spin& x : s)
                 x.B1 = {1, 1};
             s[2].B1 = {1e200, 1};
             Args a;
             a.push_back(spinArray(s));
             const Pulse p = withStep5([](Pulse& q) { q.RFamp[4] = 1e200; });
             a.push_back(pulseArray({p, pulse(1.0, 0.5)}));
             return a;
         },
         "SimEnsembleMultiTx:outOfRange", {"spin 3", "step 5", "B1*RFamp"}},
        {"recorder, r.G overflows", mexFunction_RecordEnsemble, 2,
         [=] { return spinsAndPulse(withSpin3(atX), withStep5(gx5)); },
         "RecordEnsemble:outOfRange", {"spin 3", "step 5", "x*Gx"}},
        {"uniform recorder, r.G overflows", mexFunction_RecordEnsembleUniform, 2,
         [=] {
             Args a = spinsAndPulse(withSpin3(atX), withStep5(gx5));
             a.push_back(standin::scalar(1.0));
             a.push_back(standin::scalar(0.1));
             a.push_back(standin::scalar(1.0));
             return a;
         },
         "RecordEnsembleUniform:outOfRange", {"spin 3", "step 5", "x*Gx"}},
        {"precession, r.G overflows", mexFunction_RecordPrecession, 3,
         [=] { return spinsAndPulse(withSpin3(atX), withStep5(gx5)); },
         "RecordPrecession:outOfRange", {"spin 3", "step 5", "x*Gx"}},
        {"precession, the phase summed over steps of 1e308 rad", mexFunction_RecordPrecession, 3,
         [] {
             return spinsAndPulse(withSpin3([](Spin& s) { s.cs = 1e306; }), pulse(1.0, 0.0));
         },
         "RecordPrecession:outOfRange", {"spin 3", "phase, summed over the steps"}},
        {"tracer, offset + r.G overflows", mexFunction_TraceSpin, 3,
         [=] { return traceArgs(0.0, {1e10, 0, 0}, withStep5(gx5)); },
         "TraceSpin:outOfRange", {"step 5", "bz = offset + r.G"}},
        {"reverse tracer, from the end", mexFunction_TraceSpinReverse, 3,
         [] {
             Pulse p = withStep5([](Pulse& q) { q.Gx[4] = q.Gx[6] = 1e300; });
             return traceArgs(0.0, {1e10, 0, 0}, p);
         },
         "TraceSpinReverse:outOfRange", {"step 7", "bz = offset + r.G"}},
        {"decaying tracer, offset + r.G overflows", mexFunction_TraceSpinDecay, 3,
         [=] {
             // Steps short enough for an offset of 1e308 Hz.
             Pulse p = withStep5([](Pulse& q) { q.Gx[4] = 1e298; });
             p.tp = kN * 1e-300;
             Args a = traceArgs(1e308, {1e10, 0, 0}, p);
             a.push_back(standin::scalar(1.0));
             a.push_back(standin::scalar(0.1));
             a.push_back(standin::scalar(1.0));
             return a;
         },
         "TraceSpinDecay:outOfRange", {"step 5", "bz = offset + r.G"}},
        {"field tracer, the angle of a long step", mexFunction_TraceSpinField, 3,
         [] {
             Args a;
             a.push_back(standin::row({1, 1e300, 1}));
             a.push_back(standin::row({0, 0, 0}));
             a.push_back(standin::row({0, 0, 0}));
             a.push_back(standin::row({0, 0, 1}));
             a.push_back(standin::scalar(3e10));
             return a;
         },
         "TraceSpinField:outOfRange", {"step 2", "step angle"}},
    };
}

TEST(LargeFields, StepsNoDoubleCanTakeAreRefusedByName)
{
    for (const Fault& f : faults()) {
        SCOPED_TRACE(f.name);
        const Args args = f.args();
        const standin::CallResult out = run(f.gateway, f.nlhs, args);
        expectRejected(out, f.id, f.words);
    }
}

TEST(LargeFields, AZeroLengthStepOfAFieldBeyondTwoPiRealmaxTurnsNothing)
{
    // tp = 0 with |B| beyond realmax/(2*pi): -2*pi*|B| is infinite, times 0
    // NaN; dt first gives the angle 0, and M stays as it came.
    Pulse p = pulse(kS, 1.0);
    p.tp = 0.0;
    const std::vector<Spin> s = scaledSpins(kS, 0.5, 0);
    const Args a = spinsAndPulse(s, p);
    for (standin::Gateway g : {mexFunction_SimEnsemble, mexFunction_SimEnsembleIdeal}) {
        const standin::CallResult out = run(g, 1, a);
        ASSERT_TRUE(out.ok()) << out.id << ": " << out.message;
        for (int i = 0; i < kSpins; ++i) {
            const std::vector<double> M = fieldValues(out.results[0], i, "M");
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(M[c], s[i].M[c], 1e-15) << "spin " << i + 1;
        }
    }
    // The scalar step, through a tracer: every column is the given M.
    const standin::CallResult out = run(mexFunction_TraceSpin, 3, traceArgs(0.7 * kS, {0, 0, 0}, p));
    ASSERT_TRUE(out.ok()) << out.id << ": " << out.message;
    const std::vector<double> M0{0.6, 0.0, 0.8};
    for (int c = 0; c < 3; ++c)
        for (double m : standin::realValues(out.results[c]))
            EXPECT_EQ(m, M0[c]);
}

}  // namespace

namespace {

TEST(LargeFields, TheRefusalIsTheSameOnEveryThreadCount)
{
    // Spins far along x meet x*Gx beyond the largest double in step 5; the
    // first of them in spin order is named, however the chunks ran.
    std::vector<Spin> s(20000);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i].r = {i >= 13001 && i % 2 == 1 ? 1e10 : 0.0, 0, 0};
    const Pulse p = withStep5([](Pulse& q) { q.Gx[4] = 1e300; });
    std::string first;
    for (double threads : {1.0, 3.0, 0.0}) {
        SCOPED_TRACE(threads);
        Args a = spinsAndPulse(s, p);
        a.push_back(standin::text("Threads"));
        a.push_back(standin::scalar(threads));
        const standin::CallResult out = run(mexFunction_SimEnsemble, 1, a);
        expectRejected(out, "SimEnsemble:outOfRange");
        EXPECT_NE(out.message.find("spin 13002, step 5"), std::string::npos) << out.message;
        if (first.empty())
            first = out.message;
        EXPECT_EQ(out.message, first);
    }
}

}  // namespace
