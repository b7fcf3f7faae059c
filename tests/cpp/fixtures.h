#pragma once

// Spin and pulse structs for gateway tests, built the way a user builds them.

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

namespace fixtures {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTwoPi = 6.283185307179586;

struct Spin {
    std::vector<double> r{0, 0, 0};
    std::vector<double> M{0, 0, 1};
    std::vector<double> Mi;  // imaginary parts of M; empty for a real M
    double cs = 0, T1 = kInf, T2 = kInf, M0 = 1;
    std::vector<double> B1{1};
    std::vector<double> B1i;  // imaginary parts of B1; empty for a real B1
    double B0 = 0, RS = 1;
};

inline const std::vector<std::string>& spinFieldOrder()
{
    static const std::vector<std::string> order{"r", "M", "cs", "T1", "T2", "M0", "B1", "B0", "RS"};
    return order;
}

inline standin::Array values(const std::vector<double>& re, const std::vector<double>& im)
{
    if (im.empty())
        return standin::row(re);
    return standin::complexArray({1, re.size()}, re, im);
}

// A 1 x n spin struct array with the given fields in the given order.
inline standin::Array spinArray(const std::vector<Spin>& spins,
                                const std::vector<std::string>& order = spinFieldOrder())
{
    standin::Array s = standin::structArray(order, spins.size());
    for (mwIndex i = 0; i < spins.size(); ++i) {
        const Spin& p = spins[i];
        for (const std::string& f : order) {
            standin::Array v;
            if (f == "r") v = standin::row(p.r);
            else if (f == "M") v = values(p.M, p.Mi);
            else if (f == "cs") v = standin::scalar(p.cs);
            else if (f == "T1") v = standin::scalar(p.T1);
            else if (f == "T2") v = standin::scalar(p.T2);
            else if (f == "M0") v = standin::scalar(p.M0);
            else if (f == "B1") v = values(p.B1, p.B1i);
            else if (f == "B0") v = standin::scalar(p.B0);
            else if (f == "RS") v = standin::scalar(p.RS);
            standin::setField(s.get(), i, f.c_str(), std::move(v));
        }
    }
    return s;
}

struct Pulse {
    double tp = 1e-3;
    std::vector<double> RFamp, RFphase, Gx, Gy, Gz;
};

// The first k steps of p, each as long as in p (tp = k * dt, exactly where dt
// is a power of 2).
inline Pulse firstSteps(Pulse p, int k)
{
    const double dt = p.tp / static_cast<double>(p.RFamp.size());
    p.tp = k * dt;
    for (auto* w : {&p.RFamp, &p.RFphase, &p.Gx, &p.Gy, &p.Gz})
        w->resize(static_cast<std::size_t>(k));
    return p;
}

// N steps of constant RF amplitude and phase, optional constant gradients.
inline Pulse constantPulse(double tp, int N, double amp, double phase = 0.0, double gx = 0.0,
                           double gy = 0.0, double gz = 0.0)
{
    const auto n = static_cast<std::size_t>(N);
    return {tp,
            std::vector<double>(n, amp),
            std::vector<double>(n, phase),
            std::vector<double>(n, gx),
            std::vector<double>(n, gy),
            std::vector<double>(n, gz)};
}

// A shaped pulse with gradients in all three axes and some zero-RF steps.
inline Pulse shapedPulse(int N, double tp = 2e-3)
{
    Pulse p{tp, {}, {}, {}, {}, {}};
    for (int k = 0; k < N; ++k) {
        const double t = (k + 0.5) / N - 0.5;
        p.RFamp.push_back(k % 7 == 3 ? 0.0 : 400.0 * std::cos(3.0 * t) - 80.0 * t);
        p.RFphase.push_back(0.3 * k);
        p.Gx.push_back(50.0 * std::sin(0.2 * k));
        p.Gy.push_back(k < N / 2 ? 20.0 : -20.0);
        p.Gz.push_back(5.0);
    }
    return p;
}

// A pulse's tp as the functions are given it. With TOOLBOX_ROW_TP=1 in the
// environment (the gateway tests' second run), a valid duration of N >= 2
// steps comes as the row of N equal step durations tp/N, which must give
// every result of the scalar tp, to the bit.
inline standin::Array durationOf(const Pulse& p)
{
    const char* row = std::getenv("TOOLBOX_ROW_TP");
    const std::size_t N = p.RFamp.size();
    if (row && std::string(row) == "1" && N >= 2 && std::isfinite(p.tp) && p.tp >= 0.0)
        return standin::row(std::vector<double>(N, p.tp / static_cast<double>(N)));
    return standin::scalar(p.tp);
}

inline const std::vector<std::string>& pulseFieldOrder()
{
    static const std::vector<std::string> order{"tp", "RFamp", "RFphase", "Gx", "Gy", "Gz"};
    return order;
}

// A 1 x channels.size() pulse struct array; `names` relabels the fields.
inline standin::Array pulseArray(const std::vector<Pulse>& channels,
                                 const std::vector<std::string>& names = pulseFieldOrder())
{
    standin::Array s = standin::structArray(names, channels.size());
    for (mwIndex c = 0; c < channels.size(); ++c) {
        const Pulse& p = channels[c];
        const std::vector<double>* rows[] = {&p.RFamp, &p.RFphase, &p.Gx, &p.Gy, &p.Gz};
        standin::setField(s.get(), c, names[0].c_str(), durationOf(p));
        for (int f = 0; f < 5; ++f)
            standin::setField(s.get(), c, names[f + 1].c_str(),
                              standin::realArray({1, rows[f]->size()}, *rows[f]));
    }
    return s;
}

inline standin::Array pulseStruct(const Pulse& p) { return pulseArray({p}); }

// The real (or imaginary) parts of field `name` of element i.
inline std::vector<double> fieldValues(const mxArray* s, mwIndex i, const char* name)
{
    return standin::realValues(mxGetField(s, i, name));
}
inline std::vector<double> fieldImag(const mxArray* s, mwIndex i, const char* name)
{
    return standin::imagValues(mxGetField(s, i, name));
}

// A rejected call: failed with `id`, and left nothing behind.
inline void expectRejected(const standin::CallResult& out, const std::string& id)
{
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.id, id) << out.message;
    EXPECT_FALSE(out.argsModified);
    EXPECT_FALSE(out.wroteBeyondSlots);
    EXPECT_EQ(out.leaked, 0);
}

// The same, its message holding each of `words`.
inline void expectRejected(const standin::CallResult& out, const std::string& id,
                           const std::vector<std::string>& words)
{
    expectRejected(out, id);
    for (const std::string& w : words)
        EXPECT_NE(out.message.find(w), std::string::npos) << out.message;
}

// A simulator with no step to take (an empty RFamp) returns its spins as they
// came, imaginary parts included; with no spin, an empty copy.
inline void expectNoWorkReturnsSpins(standin::Gateway simulate, const mxArray* spins)
{
    const standin::Array noSteps = pulseStruct(constantPulse(1e-3, 0, 0.0));
    const standin::CallResult n0 = standin::call(simulate, 1, {spins, noSteps.get()});
    ASSERT_TRUE(n0.ok()) << n0.message;
    EXPECT_TRUE(standin::deepEqual(n0.results[0], spins));

    const standin::Array none = spinArray({});
    const standin::Array pulse = pulseStruct(shapedPulse(16));
    const standin::CallResult empty = standin::call(simulate, 1, {none.get(), pulse.get()});
    ASSERT_TRUE(empty.ok()) << empty.message;
    EXPECT_TRUE(standin::deepEqual(empty.results[0], none.get()));
}

// A malformed call of a gateway on spins and a pulse: good inputs (four spins,
// an eight-step shaped pulse) spoiled as the case says, then called.
struct BadSpinCall {
    const char* name;
    std::function<void(std::vector<Spin>&, Pulse&)> spoil;
    std::function<standin::CallResult(const mxArray*, const mxArray*)> call;
    const char* id;
};

inline void expectAllRejected(const std::vector<BadSpinCall>& cases)
{
    for (const BadSpinCall& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Spin> spins(4);
        Pulse pulse = shapedPulse(8);
        c.spoil(spins, pulse);
        const standin::Array s = spinArray(spins);
        const standin::Array p = pulseStruct(pulse);
        expectRejected(c.call(s.get(), p.get()), c.id);
    }
}

// A copy of struct array `s` whose field `name` of element i is `value`.
inline standin::Array withField(const mxArray* s, mwIndex i, const char* name,
                                standin::Array value)
{
    standin::Array copy(mxDuplicateArray(s));
    standin::setField(copy.get(), i, name, std::move(value));
    return copy;
}

}  // namespace fixtures
