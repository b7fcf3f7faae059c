// The shared ensemble loop against closed forms of the Bloch equation.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/ensemble_loop.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTwoPi = 6.283185307179586;

struct Pulse {
    std::vector<double> RFamp, RFphase, Gx, Gy, Gz;
    bloch::RfComponents rf;
    bloch::PulseSteps steps;

    Pulse(double tp, std::vector<double> amp, std::vector<double> phase, double gx = 0.0)
        : RFamp(std::move(amp)), RFphase(std::move(phase)), Gx(RFamp.size(), gx),
          Gy(RFamp.size(), 0.0), Gz(RFamp.size(), 0.0)
    {
        rf = bloch::makeRfComponents(RFamp.data(), RFphase.data(), RFamp.size());
        steps = {bloch::makeTimeGrid(tp, RFamp.size()), rf.rfx.data(), rf.rfy.data(),
                 Gx.data(), Gy.data(), Gz.data()};
    }
};

bloch::SpinArrays oneSpin(bloch::Vec3 M, double cs, double T1, double T2, double x = 0.0)
{
    bloch::SpinArrays s;
    s.resize(1);
    s.x[0] = x;
    s.Mx[0] = M.x;
    s.My[0] = M.y;
    s.Mz[0] = M.z;
    s.cs[0] = cs;
    s.T1[0] = T1;
    s.T2[0] = T2;
    s.M0[0] = 1.0;
    return s;
}

void run(const Pulse& p, bloch::SpinArrays& s, double B1 = 1.0)
{
    const std::vector<double> scale(s.n, B1);
    bloch::simulateEnsemble(p.steps, bloch::RealScaleTransmit{p.steps, scale.data()}, s);
}

}  // namespace

TEST(EnsembleLoop, HardPulseOnResonanceTipsZIntoY)
{
    // 250 Hz for 1 ms is a quarter turn about x: (0, 0, 1) -> (0, 1, 0).
    Pulse p(1e-3, std::vector<double>(64, 250.0), std::vector<double>(64, 0.0));
    bloch::SpinArrays s = oneSpin({0, 0, 1}, 0.0, kInf, kInf);
    run(p, s);
    EXPECT_NEAR(s.Mx[0], 0.0, 1e-13);
    EXPECT_NEAR(s.My[0], 1.0, 1e-13);
    EXPECT_NEAR(s.Mz[0], 0.0, 1e-13);
}

TEST(EnsembleLoop, FreePrecessionWithRelaxationMatchesClosedForm)
{
    // An offset of f Hz from a gradient at x: phase -2*pi*f*t, decay e^(-t/T2),
    // recovery 1 - (1 - Mz) e^(-t/T1).
    const double tp = 4e-3, g = 30.0, x = 2.5, T1 = 0.01, T2 = 0.003;
    const int N = 200;
    Pulse p(tp, std::vector<double>(N, 0.0), std::vector<double>(N, 0.0), g);
    bloch::SpinArrays s = oneSpin({1, 0, 0}, 5.0, T1, T2, x);
    run(p, s);
    const double f = 5.0 + g * x;
    EXPECT_NEAR(s.Mx[0], std::exp(-tp / T2) * std::cos(kTwoPi * f * tp), 1e-13);
    EXPECT_NEAR(s.My[0], -std::exp(-tp / T2) * std::sin(kTwoPi * f * tp), 1e-13);
    EXPECT_NEAR(s.Mz[0], 1.0 - std::exp(-tp / T1), 1e-13);
}

TEST(EnsembleLoop, ImaginaryVectorTurnsAndRelaxesLikeTheRealOne)
{
    // A complex M is two magnetisations under the same steps: the imaginary
    // vector run alone as a real M must give what the pair gives it.
    Pulse p(2e-3, {100, 300, -50, 200}, {0.1, 1.0, 2.0, -0.5}, 3.0);
    bloch::SpinArrays pair = oneSpin({0.2, 0.3, 0.9}, 40.0, 0.02, 0.01, 1.5);
    pair.resizeImaginary();
    pair.complexM[0] = 1;
    pair.Mix[0] = -0.4;
    pair.Miy[0] = 0.1;
    pair.Miz[0] = 0.0;
    bloch::SpinArrays alone = oneSpin({-0.4, 0.1, 0.0}, 40.0, 0.02, 0.01, 1.5);
    run(p, pair, 0.8);
    run(p, alone, 0.8);
    EXPECT_EQ(pair.Mix[0], alone.Mx[0]);
    EXPECT_EQ(pair.Miy[0], alone.My[0]);
    EXPECT_EQ(pair.Miz[0], alone.Mz[0]);
    EXPECT_NE(pair.Miz[0], 0.0);  // recovers toward M0 like any Mz
}
