// The recorders' calls, run on a chunk of spins with no host, each against
// another way to the same signal: one coil of real sensitivities and RS the
// same weights, to the bit; a coil of those weights that of RS to rounding,
// and a coil of twice them twice its signal, to the bit (doubling is exact); one transmit channel of gain 1 and a real B1
// of 1, to rounding; free precession's final M and the ideal transmitter's
// with the RF off, to rounding.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "calls/recorders.h"
#include "calls/sim_ensemble.h"
#include "core/time_grid.h"

namespace {

struct Case {
    bloch::Index N = 40;
    std::vector<double> RFamp, RFphase, Gx, Gy, Gz, zero;
    bloch::RfComponents rf, off;
    bloch::PulseSteps steps, free;

    Case()
    {
        for (bloch::Index k = 0; k < N; ++k) {
            RFamp.push_back(250.0 * std::sin(0.1 * k + 0.3));
            RFphase.push_back(0.2 * k);
            Gx.push_back(30.0 - k);
            Gy.push_back(5.0);
            Gz.push_back(-2.0 * k);
        }
        zero.assign(N, 0.0);
        rf = bloch::makeRfComponents(RFamp.data(), RFphase.data(), N);
        off = bloch::makeRfComponents(zero.data(), zero.data(), N);
        steps = {bloch::makeTimeGrid(2e-3, N), rf.rfx.data(), rf.rfy.data(),
                 Gx.data(), Gy.data(), Gz.data()};
        free = {bloch::makeTimeGrid(2e-3, N), off.rfx.data(), off.rfy.data(),
                Gx.data(), Gy.data(), Gz.data()};
    }
};

constexpr bloch::Index kSpins = 21;  // lanes and a scalar tail

bloch::SpinArrays spins()
{
    bloch::SpinArrays s;
    s.resize(kSpins);
    for (bloch::Index i = 0; i < kSpins; ++i) {
        s.x[i] = 0.01 * i;
        s.y[i] = -0.003 * i;
        s.cs[i] = 7.0 * i;
        s.T1[i] = 0.8;
        s.T2[i] = 0.05 + 0.01 * i;
        s.M0[i] = 1.0;
        s.Mx[i] = 0.3;
        s.Mz[i] = 0.9;
    }
    return s;
}

struct Recorded {
    bloch::SpinArrays spins;
    std::vector<double> re, im;
};

// Runs `call` over one chunk of the spins into `rows` signal rows, B1 1 of
// phase 0, RS `RS`.
template <typename Call>
Recorded run(const Case& p, bloch::Index rows, const std::vector<double>& RS, Call call)
{
    Recorded r{spins(), std::vector<double>(rows * p.N, 0.0), std::vector<double>(rows * p.N, 0.0)};
    bloch::SpinGains gains;
    gains.a.assign(kSpins, 1.0);
    gains.phi.assign(kSpins, 0.0);
    gains.RS = RS;
    const bloch::StopCheck stop;
    call(bloch::Chunk{r.spins, 0, r.re.data(), r.im.data(), stop, gains});
    return r;
}

std::vector<double> weights()
{
    std::vector<double> w(kSpins);
    for (bloch::Index i = 0; i < kSpins; ++i)
        w[i] = 1.0 - 0.03 * i;
    return w;
}

TEST(RecorderCalls, OneRealCoilIsRsAndTwiceItsWeightsTwiceTheSignal)
{
    const Case p;
    const std::vector<double> w = weights();
    const calls::RecordTransmit tx{p.steps};
    const Recorded byRS = run(p, 1, w, [&](const bloch::Chunk& c) {
        calls::recordEnsemble(tx, calls::RecordReceive{}, c);
    });
    const calls::RecordReceive one{{1, w.data(), nullptr}};
    ASSERT_FALSE(one.rows());
    const Recorded byCoil =
        run(p, 1, {}, [&](const bloch::Chunk& c) { calls::recordEnsemble(tx, one, c); });
    EXPECT_EQ(byCoil.re, byRS.re);
    EXPECT_EQ(byCoil.im, byRS.im);

    std::vector<double> S(2 * kSpins);
    for (bloch::Index i = 0; i < kSpins; ++i) {
        S[2 * i] = w[i];
        S[2 * i + 1] = 2.0 * w[i];
    }
    const calls::RecordReceive two{{2, S.data(), nullptr}};
    ASSERT_TRUE(two.rows() && two.signalRows() == 2);
    const Recorded coils =
        run(p, 2, {}, [&](const bloch::Chunk& c) { calls::recordEnsemble(tx, two, c); });
    for (bloch::Index k = 0; k < p.N; ++k) {
        // The coils' sums go in the order of a lane block, RS's in spin order.
        EXPECT_NEAR(coils.re[2 * k], byRS.re[k], 1e-12) << "step " << k;
        EXPECT_NEAR(coils.im[2 * k], byRS.im[k], 1e-12) << "step " << k;
        EXPECT_EQ(coils.re[2 * k + 1], 2.0 * coils.re[2 * k]) << "step " << k;
        EXPECT_EQ(coils.im[2 * k + 1], 2.0 * coils.im[2 * k]) << "step " << k;
    }
    EXPECT_EQ(coils.spins.Mx, byRS.spins.Mx);

    // The same for the uniform recorder, whose one row takes no weight.
    const bloch::UniformRelaxation relaxation{0.8, 0.07, 1.0};
    const std::vector<double> ones(kSpins, 1.0);
    const Recorded plain = run(p, 1, {}, [&](const bloch::Chunk& c) {
        calls::recordEnsembleUniform(tx, relaxation, calls::RecordReceive{}, c);
    });
    const calls::RecordReceive unit{{1, ones.data(), nullptr}};
    const Recorded unitCoil = run(p, 1, {}, [&](const bloch::Chunk& c) {
        calls::recordEnsembleUniform(tx, relaxation, unit, c);
    });
    EXPECT_EQ(unitCoil.re, plain.re);
    EXPECT_EQ(unitCoil.im, plain.im);
}

TEST(RecorderCalls, OneChannelOfUnitGainIsTheRealScale)
{
    const Case p;
    const std::vector<double> w = weights();
    const Recorded real = run(p, 1, w, [&](const bloch::Chunk& c) {
        calls::recordEnsemble(calls::RecordTransmit{p.steps}, calls::RecordReceive{}, c);
    });
    const double* amp = p.RFamp.data();
    const double* phase = p.RFphase.data();
    calls::RecordTransmit channel{p.steps, &amp, &phase, 1};
    const Recorded one = run(p, 1, w, [&](const bloch::Chunk& c) {
        calls::recordEnsemble(channel, calls::RecordReceive{}, c);
    });
    for (bloch::Index k = 0; k < p.N; ++k) {
        EXPECT_NEAR(one.re[k], real.re[k], 1e-11) << "step " << k;
        EXPECT_NEAR(one.im[k], real.im[k], 1e-11) << "step " << k;
    }
    for (bloch::Index i = 0; i < kSpins; ++i)
        EXPECT_NEAR(one.spins.My[i], real.spins.My[i], 1e-12) << "spin " << i;
}

TEST(RecorderCalls, PrecessionIsTheIdealTransmitterWithTheRfOff)
{
    const Case p;
    const Recorded precessed =
        run(p, 1, {}, [&](const bloch::Chunk& c) { calls::recordPrecession(p.free, c); });
    const Recorded ideal =
        run(p, 0, {}, [&](const bloch::Chunk& c) { calls::simEnsembleIdeal(p.free, c); });
    for (bloch::Index i = 0; i < kSpins; ++i) {
        EXPECT_NEAR(precessed.spins.Mx[i], ideal.spins.Mx[i], 1e-12) << "spin " << i;
        EXPECT_NEAR(precessed.spins.My[i], ideal.spins.My[i], 1e-12) << "spin " << i;
        EXPECT_NEAR(precessed.spins.Mz[i], ideal.spins.Mz[i], 1e-12) << "spin " << i;
    }
    // At the start of the first step: the spins as given, 0.3 each along x.
    EXPECT_NEAR(precessed.re[0], 0.3 * kSpins, 1e-12);
    EXPECT_EQ(precessed.im[0], 0.0);
}

}  // namespace
