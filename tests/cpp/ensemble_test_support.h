#pragma once

// What the tests of the ensemble simulators share: running a gateway on spins
// and a pulse built from fixtures, and reading back every spin's final M.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace fixtures {

// The final M of every spin: real parts, and imaginary parts (empty when the
// spin's M is real).
struct FinalM {
    std::vector<std::vector<double>> re, im;
};

inline FinalM finalM(const mxArray* spinsOut)
{
    FinalM M;
    for (mwIndex i = 0; i < mxGetNumberOfElements(spinsOut); ++i) {
        M.re.push_back(fieldValues(spinsOut, i, "M"));
        M.im.push_back(fieldImag(spinsOut, i, "M"));
    }
    return M;
}

// Calls `gateway` on the two arrays; a failed or unclean call is a test
// failure and gives an empty result.
inline FinalM runGateway(standin::Gateway gateway, const mxArray* spins, const mxArray* pulse)
{
    const standin::CallResult out = standin::call(gateway, 1, {spins, pulse});
    EXPECT_TRUE(out.ok()) << out.id << ": " << out.message;
    if (out.failed)
        return {};
    return finalM(out.results[0]);
}

inline FinalM runGateway(standin::Gateway gateway, const std::vector<Spin>& spins,
                         const Pulse& pulse)
{
    const standin::Array s = spinArray(spins);
    const standin::Array p = pulseStruct(pulse);
    return runGateway(gateway, s.get(), p.get());
}

// The same pulse with every RF phase advanced by phi (summed as phi + phase).
inline Pulse phaseTurned(Pulse p, double phi)
{
    for (double& phase : p.RFphase)
        phase = phi + phase;
    return p;
}

// A pulse struct with its six fields in the given order, values by name.
inline standin::Array pulseInOrder(const Pulse& p, const std::vector<std::string>& order)
{
    standin::Array s = standin::structArray(order, 1);
    for (const std::string& f : order) {
        standin::Array v;
        if (f == "tp") v = durationOf(p);
        else if (f == "RFamp") v = standin::row(p.RFamp);
        else if (f == "RFphase") v = standin::row(p.RFphase);
        else if (f == "Gx") v = standin::row(p.Gx);
        else if (f == "Gy") v = standin::row(p.Gy);
        else if (f == "Gz") v = standin::row(p.Gz);
        standin::setField(s.get(), 0, f.c_str(), std::move(v));
    }
    return s;
}

// The spin field order without the named fields.
inline std::vector<std::string> spinFieldsWithout(const std::vector<std::string>& dropped)
{
    std::vector<std::string> order;
    for (const std::string& f : spinFieldOrder())
        if (std::find(dropped.begin(), dropped.end(), f) == dropped.end())
            order.push_back(f);
    return order;
}

// A spread of spins: positions, offsets and relaxation that make every term
// of the step's field matter.
inline std::vector<Spin> variedSpins()
{
    std::vector<Spin> spins(4);
    spins[0].M = {0, 0, 1};
    spins[1].r = {1.0, -2.0, 0.5};
    spins[1].M = {0.3, -0.2, 0.9};
    spins[1].cs = 30.0;
    spins[1].T1 = 0.5;
    spins[1].T2 = 0.05;
    spins[2].r = {-0.7, 0.4, 3.0};
    spins[2].M = {1, 0, 0};
    spins[2].B0 = -45.0;
    spins[2].T2 = 2e-3;
    spins[2].M0 = 2.0;
    spins[3].r = {0.2, 0.2, -1.0};
    spins[3].cs = -12.0;
    spins[3].T1 = 1e-3;
    spins[3].T2 = 4e-4;
    return spins;
}

// Each component of every spin's M within `tol` (0: bit for bit).
inline void expectSameM(const std::vector<std::vector<double>>& got,
                        const std::vector<std::vector<double>>& expected, double tol)
{
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), expected[i].size()) << "spin " << i + 1;
        for (std::size_t c = 0; c < got[i].size(); ++c) {
            if (tol == 0.0)
                EXPECT_EQ(got[i][c], expected[i][c]) << "spin " << i + 1 << ", component " << c;
            else
                EXPECT_NEAR(got[i][c], expected[i][c], tol)
                    << "spin " << i + 1 << ", component " << c;
        }
    }
}

inline double length(const std::vector<double>& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

}  // namespace fixtures
