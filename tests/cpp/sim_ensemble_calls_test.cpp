// The SimEnsemble family's calls, run on a chunk of spins with no host: with
// B1 = 1 (real, as a complex gain of phase 0, and as one transmit channel of
// gain 1) every simulator's M is the ideal transmitter's.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "calls/sim_ensemble.h"
#include "core/time_grid.h"

namespace {

struct Case {
    bloch::Index N = 40;
    std::vector<double> RFamp, RFphase, Gx, Gy, Gz;
    bloch::RfComponents rf;
    bloch::PulseSteps steps;

    Case()
    {
        for (bloch::Index k = 0; k < N; ++k) {
            RFamp.push_back(250.0 * std::sin(0.1 * k + 0.3));
            RFphase.push_back(0.2 * k);
            Gx.push_back(30.0 - k);
            Gy.push_back(5.0);
            Gz.push_back(-2.0 * k);
        }
        rf = bloch::makeRfComponents(RFamp.data(), RFphase.data(), N);
        steps = {bloch::makeTimeGrid(2e-3, N), rf.rfx.data(), rf.rfy.data(),
                 Gx.data(), Gy.data(), Gz.data()};
    }
};

bloch::SpinArrays spinsAtRest(bloch::Index n)
{
    bloch::SpinArrays s;
    s.resize(n);
    for (bloch::Index i = 0; i < n; ++i) {
        s.x[i] = 0.01 * i;
        s.y[i] = -0.003 * i;
        s.cs[i] = 7.0 * i;
        s.T1[i] = 0.8;
        s.T2[i] = 0.05 + 0.01 * i;
        s.M0[i] = 1.0;
        s.Mz[i] = 1.0;
    }
    return s;
}

// Runs `call` over one chunk of the spins, every gain 1 and every phase 0.
template <typename Call>
bloch::SpinArrays run(bloch::Index n, Call call)
{
    bloch::SpinArrays spins = spinsAtRest(n);
    bloch::SpinGains gains;
    gains.a.assign(n, 1.0);
    gains.phi.assign(n, 0.0);
    const bloch::StopCheck stop;
    call(bloch::Chunk{spins, 0, nullptr, nullptr, stop, gains});
    return spins;
}

void expectSameM(const bloch::SpinArrays& a, const bloch::SpinArrays& b, double tolerance)
{
    for (bloch::Index i = 0; i < a.n; ++i) {
        EXPECT_NEAR(a.Mx[i], b.Mx[i], tolerance) << "spin " << i;
        EXPECT_NEAR(a.My[i], b.My[i], tolerance) << "spin " << i;
        EXPECT_NEAR(a.Mz[i], b.Mz[i], tolerance) << "spin " << i;
    }
}

TEST(SimEnsembleCalls, UnitGainIsTheIdealTransmitter)
{
    const Case p;
    const bloch::Index n = 21;  // lanes and a scalar tail
    const bloch::SpinArrays ideal =
        run(n, [&](const bloch::Chunk& c) { calls::simEnsembleIdeal(p.steps, c); });
    // The real scale and the ideal transmitter form the same field.
    expectSameM(run(n, [&](const bloch::Chunk& c) { calls::simEnsemble(p.steps, c); }), ideal,
                0.0);
    expectSameM(
        run(n, [&](const bloch::Chunk& c) { calls::simEnsembleComplex(p.steps, c); }), ideal,
        0.0);
    // One channel forms its RF from RFamp and RFphase in Cartesian form once
    // per call, so it agrees to rounding over the 40 steps.
    const double* amp = p.RFamp.data();
    const double* phase = p.RFphase.data();
    expectSameM(run(n,
                    [&](const bloch::Chunk& c) {
                        calls::simEnsembleMultiTx(p.steps, &amp, &phase, 1, c);
                    }),
                ideal, 1e-12);
}

}  // namespace
