// The RF designers' calls with no host: OptimizeRf's passes report every
// iteration in turn and at least one; n iterations in one call are n calls of
// one iteration, to the bit, costs and waveform (a pass carries nothing from
// one iteration to the next but the waveform).

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "calls/rf_designers.h"

namespace {

struct Problem {
    std::vector<double> x, y, f{-200.0, 0.0, 150.0}, sc{0.9, 1.1};
    std::vector<bloch::Spinor> targets;

    Problem() : x(64), y(64)
    {
        for (std::size_t j = 0; j < x.size(); ++j) {
            x[j] = 300.0 * std::sin(0.1 * j);
            y[j] = 40.0 * std::cos(0.2 * j);
        }
        // A 90 degree turn about x for every pair.
        const double h = std::sqrt(0.5);
        targets.assign(f.size() * sc.size(), bloch::Spinor{h, 0.0, 0.0, -h});
    }
    bloch::Waveform waveform() { return {x.data(), y.data(), static_cast<bloch::Index>(x.size())}; }
    bloch::DesignGrid grid() const
    {
        return {f.data(), static_cast<bloch::Index>(f.size()), sc.data(),
                static_cast<bloch::Index>(sc.size()), targets.data()};
    }
};

calls::RfPasses passes(long long iterations)
{
    return {iterations, {1e-3 / 64, 2e3, 1e-6}, 1e3};
}

TEST(RfDesignerCalls, IterationsInOneCallAreOneCallEach)
{
    Problem together, apart;
    std::vector<long long> at;
    std::vector<double> costs;
    calls::optimizeRf(together.waveform(), together.grid(), passes(3), {},
                      [&](long long k, double cost) {
                          at.push_back(k);
                          costs.push_back(cost);
                      });
    EXPECT_EQ(at, (std::vector<long long>{1, 2, 3}));
    std::vector<double> one;
    for (int k = 0; k < 3; ++k)
        calls::optimizeRf(apart.waveform(), apart.grid(), passes(1), {},
                          [&](long long iteration, double cost) {
                              EXPECT_EQ(iteration, 1);
                              one.push_back(cost);
                          });
    EXPECT_EQ(one, costs);
    EXPECT_EQ(apart.x, together.x);
    EXPECT_EQ(apart.y, together.y);
    EXPECT_NE(together.x, Problem().x);  // the passes moved it

    // No iteration asked for still runs one; no report asked for, none.
    Problem none;
    int reports = 0;
    calls::optimizeRf(none.waveform(), none.grid(), passes(0), {},
                      [&](long long, double) { ++reports; });
    EXPECT_EQ(reports, 1);
    Problem silent;
    calls::optimizeRf(silent.waveform(), silent.grid(), passes(1), {}, {});
    EXPECT_EQ(silent.x, none.x);
}

}  // namespace
