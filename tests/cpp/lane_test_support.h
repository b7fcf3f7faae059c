#pragma once

// What the tests of the fast path share: random pulses and ensembles that
// reach every corner the lanes must get right (RF-off steps, zero fields,
// relaxation times 0 and infinity, negative and zero gains, complex M, spin
// counts that leave partial blocks), and comparisons of final magnetisations.

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/simd/ensemble_blocks.h"
#include "core/spin_arrays.h"
#include "core/time_grid.h"

namespace lanes {

using bloch::Index;

constexpr double kInf = std::numeric_limits<double>::infinity();

// The lanes take sin and cos from lane_sincos.h (within 0.8 ulp), the scalar
// loop from libm; every other operation is the same in the same order. Per step that is
// a few 1e-16 on a magnetisation of order 1, and over 4096 steps the
// differences add up (mostly at random) to about 1e-14: this bound is the
// fast path's promise, with room to spare.
constexpr double kTolM = 1e-13;

struct Pulse {
    std::vector<double> RFamp, RFphase, Gx, Gy, Gz;
    bloch::RfComponents rf;
    bloch::PulseSteps steps;

    void finish(double dt)
    {
        const Index N = RFamp.size();
        rf = bloch::makeRfComponents(RFamp.data(), RFphase.data(), N);
        steps = {bloch::makeTimeGrid(dt * static_cast<double>(N), N), rf.rfx.data(),
                 rf.rfy.data(), Gx.data(), Gy.data(), Gz.data()};
    }
};

// Shaped RF up to about 1 kHz with some steps off (every fifth, and a run in
// the middle), gradients of a few hundred Hz per unit: angles up to a few
// tenths of a radian per step of 10 us.
inline Pulse randomPulse(Index N, bool rfOff, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Pulse p;
    for (Index k = 0; k < N; ++k) {
        const bool off = rfOff || k % 5 == 2 || (k > N / 2 && k < N / 2 + 20);
        p.RFamp.push_back(off ? 0.0 : 1000.0 * u(rng));
        p.RFphase.push_back(3.0 * u(rng));
        p.Gx.push_back(300.0 * u(rng));
        p.Gy.push_back(k % 3 == 0 ? 0.0 : 200.0 * u(rng));
        p.Gz.push_back(100.0);
    }
    p.finish(1e-5);
    return p;
}

// Steps that turn by about 90 degrees, where the lanes change from their
// half-angle form to the exact one: RF of 22.5 to 27.5 kHz over steps of
// 10 us (|B|*dt from 0.225 to 0.275 turns, against the switch at 0.25), and in
// every fifth step the RF off and a z gradient as strong, so that spins at
// different z (lanes of one block) fall on either side of it.
inline Pulse quarterTurnPulse(Index N, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Pulse p;
    for (Index k = 0; k < N; ++k) {
        const bool off = k % 5 == 2;
        p.RFamp.push_back(off ? 0.0 : 25000.0 * (1.0 + 0.1 * u(rng)));
        p.RFphase.push_back(3.0 * u(rng));
        p.Gx.push_back(300.0 * u(rng));
        p.Gy.push_back(200.0 * u(rng));
        p.Gz.push_back(off ? 25000.0 * (1.0 + 0.1 * u(rng)) : 100.0);
    }
    p.finish(1e-5);
    return p;
}

// Runs of large steps (RF of 36 to 44 kHz over 10 us, every step beyond 90
// degrees) and of small ones (randomPulse's), alternating every 200 steps, so
// that the lanes change between their loops for mostly large and for mostly
// small steps, both ways.
inline Pulse largeAndSmallPulse(Index N, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Pulse p = randomPulse(N, false, rng);
    for (Index k = 0; k < N; ++k)
        if ((k / 200) % 2 == 0)
            p.RFamp[k] = 40000.0 * (1.0 + 0.1 * u(rng));
    p.finish(1e-5);
    return p;
}

// How far the steps of a test pulse turn.
enum class Turns {
    Small,          // randomPulse: at most a few tenths of a radian
    NearQuarter,    // quarterTurnPulse
    LargeAndSmall,  // largeAndSmallPulse
};

inline Pulse testPulse(Index N, bool rfOff, Turns turns, std::mt19937_64& rng)
{
    switch (turns) {
    case Turns::NearQuarter: return quarterTurnPulse(N, rng);
    case Turns::LargeAndSmall: return largeAndSmallPulse(N, rng);
    case Turns::Small: break;
    }
    return randomPulse(N, rfOff, rng);
}

enum class Gains { Real, Complex, Ideal };

struct Ensemble {
    bloch::SpinArrays spins;
    std::vector<double> a, c, s;
    Gains kind = Gains::Real;

    bloch::simd::LaneGains gains() const
    {
        if (kind == Gains::Ideal)
            return {};
        if (kind == Gains::Real)
            return {a.data()};
        return {a.data(), c.data(), s.data()};
    }
};

// Random spins; every fourth at the centre with no offset, so that it sees a
// zero field wherever the RF is off (and always when its gain is 0). Gains
// include 0 and negative values; relaxation times include 0 and infinity.
inline Ensemble randomEnsemble(Index n, Gains kind, bool complexM, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double times[] = {0.0, kInf, 0.003, 0.05, 1.2};
    Ensemble e;
    e.kind = kind;
    bloch::SpinArrays& s = e.spins;
    s.resize(n);
    if (complexM)
        s.resizeImaginary();
    for (Index i = 0; i < n; ++i) {
        const bool centre = i % 4 == 1;
        s.x[i] = centre ? 0.0 : 2.0 * u(rng);
        s.y[i] = centre ? 0.0 : u(rng);
        s.z[i] = centre ? 0.0 : u(rng);
        s.cs[i] = centre ? 0.0 : 50.0 * u(rng);
        s.B0[i] = centre ? 0.0 : 30.0 * u(rng);
        s.T1[i] = times[(i * 7 + 3) % 5];
        s.T2[i] = times[(i * 3) % 5];
        s.M0[i] = 0.5 + 0.5 * u(rng);
        s.Mx[i] = u(rng);
        s.My[i] = u(rng);
        s.Mz[i] = u(rng);
        if (complexM && i % 3 != 0) {
            s.complexM[i] = 1;
            s.Mix[i] = u(rng);
            s.Miy[i] = u(rng);
            s.Miz[i] = i % 2 ? 0.0 : u(rng);
        }
        e.a.push_back(i % 6 == 5 ? 0.0 : 1.5 * u(rng));
        // Some spins keep phase 0 (exactly c = 1, s = 0) beside turned ones.
        const double phase = i % 5 == 0 ? 0.0 : 3.0 * u(rng);
        e.c.push_back(phase == 0.0 ? 1.0 : std::cos(phase));
        e.s.push_back(phase == 0.0 ? 0.0 : std::sin(phase));
    }
    return e;
}

// M, and its imaginary parts, the same to the bit.
inline void expectSameMBits(const bloch::SpinArrays& got, const bloch::SpinArrays& want)
{
    EXPECT_EQ(got.Mx, want.Mx);
    EXPECT_EQ(got.My, want.My);
    EXPECT_EQ(got.Mz, want.Mz);
    EXPECT_EQ(got.Mix, want.Mix);
    EXPECT_EQ(got.Miy, want.Miy);
    EXPECT_EQ(got.Miz, want.Miz);
}

inline void expectSameM(const bloch::SpinArrays& got, const bloch::SpinArrays& want, double tol)
{
    ASSERT_EQ(got.n, want.n);
    for (Index i = 0; i < got.n; ++i) {
        EXPECT_NEAR(got.Mx[i], want.Mx[i], tol) << "spin " << i;
        EXPECT_NEAR(got.My[i], want.My[i], tol) << "spin " << i;
        EXPECT_NEAR(got.Mz[i], want.Mz[i], tol) << "spin " << i;
        if (!want.carriesImaginary(i))
            continue;
        EXPECT_NEAR(got.Mix[i], want.Mix[i], tol) << "spin " << i;
        EXPECT_NEAR(got.Miy[i], want.Miy[i], tol) << "spin " << i;
        EXPECT_NEAR(got.Miz[i], want.Miz[i], tol) << "spin " << i;
    }
}

// Each spin's |M| summed over the ensemble, the imaginary vector included,
// against the spins' M0 where that is larger (recovery can grow Mz to M0): no
// signal value can exceed it.
inline double totalM(const bloch::SpinArrays& s)
{
    double total = 0.0;
    for (Index i = 0; i < s.n; ++i) {
        double m2 = s.Mx[i] * s.Mx[i] + s.My[i] * s.My[i] + s.Mz[i] * s.Mz[i];
        if (s.carriesImaginary(i))
            m2 += s.Mix[i] * s.Mix[i] + s.Miy[i] * s.Miy[i] + s.Miz[i] * s.Miz[i];
        total += std::fmax(std::sqrt(m2), std::fabs(s.M0[i]));
    }
    return total;
}

}  // namespace lanes
