// The gradient pass: its costate against the target, its gradient against
// finite differences of R^2 on a fresh state track, and the cases where the
// update reduces to the penalty alone.

#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "core/design/pair_pass.h"
#include "core/design/spinor_step.h"

using bloch::Spinor;
using bloch::SpinorTrack;

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Samples {
    std::vector<double> x, y;
    bloch::Waveform view() { return {x.data(), y.data(), x.size()}; }
};

// A smooth pulse of some 90 degrees with both RF components, of small step
// angles (a few mrad at N = 200).
Samples shapedSamples(int N)
{
    Samples s;
    for (int j = 0; j < N; ++j) {
        const double t = (j + 0.5) / N;
        s.x.push_back(300.0 * std::sin(kTwoPi * t / 2) + 40.0 * t);
        s.y.push_back(-80.0 * std::cos(kTwoPi * t));
    }
    return s;
}

Spinor endSpinor(const Samples& s, double sc, double f, double dt)
{
    Spinor X{1, 0, 0, 0};
    for (std::size_t j = 0; j < s.x.size(); ++j)
        X = bloch::spinorStep(X, {sc * s.x[j], sc * s.y[j], f}, dt);
    return X;
}

// R = Re(conj(alpha)*T_up + conj(beta)*T_down), from a fresh state track.
double overlap(const Samples& s, double sc, double f, double dt, const Spinor& T)
{
    const Spinor E = endSpinor(s, sc, f, dt);
    return E.re0 * T.re0 + E.im0 * T.im0 + E.re1 * T.re1 + E.im1 * T.im1;
}

void expectNear(const Spinor& a, const Spinor& b, double tol)
{
    EXPECT_NEAR(a.re0, b.re0, tol);
    EXPECT_NEAR(a.re1, b.re1, tol);
    EXPECT_NEAR(a.im0, b.im0, tol);
    EXPECT_NEAR(a.im1, b.im1, tol);
}

void expectEqual(const Spinor& a, const Spinor& b)
{
    EXPECT_EQ(a.re0, b.re0);
    EXPECT_EQ(a.re1, b.re1);
    EXPECT_EQ(a.im0, b.im0);
    EXPECT_EQ(a.im1, b.im1);
}

const Spinor kTarget{0.6, 0.0, 0.0, 0.8};  // a unit spinor away from the end

}  // namespace

TEST(PairPass, CostateCarriesTheTargetBackFromTheEnd)
{
    // lambda_0 = U^H T, so the same forward steps take it to lambda_N = T.
    const int N = 200;
    Samples s = shapedSamples(N);
    SpinorTrack psi(N), lambda(N);
    const double dt = 1e-3 / N;
    bloch::pairPass(s.view(), 0.9, 40.0, kTarget, {dt, 0.0, 0.0}, psi, lambda);
    expectNear(lambda.at(N), kTarget, 1e-13);  // 2N unitary steps of ~1e-16 each
    expectEqual(psi.at(0), {1, 0, 0, 0});
    expectEqual(psi.at(N), endSpinor(s, 0.9, 40.0, dt));
}

TEST(PairPass, TargetOnTheEndSpinorLeavesOnlyThePenalty)
{
    const int N = 200;
    Samples s = shapedSamples(N);
    const Samples before = s;
    const double dt = 1e-3 / N, sc = 0.9, f = 40.0, kappa = 2e5, mu = 3.0;
    const Spinor T = endSpinor(s, sc, f, dt);
    SpinorTrack psi(N), lambda(N);
    const double cost = bloch::pairPass(s.view(), sc, f, T, {dt, kappa, mu}, psi, lambda);
    // R_j = 1 at every step: the cost sum is 2 up to N roundings.
    EXPECT_NEAR(cost, 2.0, 1e-13);
    const double keep = 1.0 - 2.0 * kappa * dt * mu;
    for (int j = 0; j < N; ++j) {
        expectNear(lambda.at(j + 1), psi.at(j + 1), 1e-13);
        // R*gx is rounding (~1e-15) times kappa*dt = 1, on samples of ~300 Hz.
        EXPECT_NEAR(s.x[j], before.x[j] * keep, 1e-12);
        EXPECT_NEAR(s.y[j], before.y[j] * keep, 1e-12);
    }
}

TEST(PairPass, ZeroTargetScalesEverySampleByThePenalty)
{
    const int N = 50;
    Samples s = shapedSamples(N);
    const Samples before = s;
    const double dt = 1e-3 / N, kappa = 1e3, mu = 4.0;
    SpinorTrack psi(N), lambda(N);
    const double cost = bloch::pairPass(s.view(), 1.1, -70.0, {}, {dt, kappa, mu}, psi, lambda);
    EXPECT_EQ(cost, 0.0);
    const double keep = 1.0 - 2.0 * kappa * dt * mu;
    for (int j = 0; j < N; ++j) {
        expectEqual(lambda.at(j), {});
        // x - p*x against x*(1 - p): one rounding apart.
        EXPECT_DOUBLE_EQ(s.x[j], before.x[j] * keep);
        EXPECT_DOUBLE_EQ(s.y[j], before.y[j] * keep);
    }
}

TEST(PairPass, OrthogonalTargetGivesNoGradient)
{
    // A zero waveform on resonance leaves the spin at (1, 0), orthogonal to
    // (0, 1): R = 0 cancels gy = 1, and the waveform stays zero.
    const int N = 20;
    Samples s{std::vector<double>(N, 0.0), std::vector<double>(N, 0.0)};
    SpinorTrack psi(N), lambda(N);
    const double cost =
        bloch::pairPass(s.view(), 1.0, 0.0, {0, 1, 0, 0}, {1e-3 / N, 1e6, 0.0}, psi, lambda);
    EXPECT_EQ(cost, 0.0);
    for (int j = 0; j < N; ++j) {
        const bloch::StepGradient g = bloch::stepGradient(psi.at(j + 1), lambda.at(j + 1));
        EXPECT_EQ(g.R, 0.0);
        EXPECT_EQ(g.gy, 1.0);
        EXPECT_EQ(s.x[j], 0.0);
        EXPECT_EQ(s.y[j], 0.0);
    }
}

TEST(PairPass, WorksOnTheWaveformAsItStoodWhenThePassBegan)
{
    // Sample j is rewritten as soon as its step is taken; every step still
    // uses the old sample, so the tracks are those of a pass that changes
    // nothing, and each update is formed from them and the old sample.
    const int N = 64;
    const double dt = 1e-3 / N, sc = 1.2, f = 25.0, kappa = 3e5, mu = 0.7;
    Samples fixed = shapedSamples(N), moved = fixed;
    SpinorTrack psi0(N), lambda0(N), psi(N), lambda(N);
    const double cost0 = bloch::pairPass(fixed.view(), sc, f, kTarget, {dt, 0.0, 0.0}, psi0, lambda0);
    const double cost = bloch::pairPass(moved.view(), sc, f, kTarget, {dt, kappa, mu}, psi, lambda);
    EXPECT_EQ(cost, cost0);
    EXPECT_EQ(fixed.x, shapedSamples(N).x);  // kappa = 0 leaves every sample as it was
    for (int j = 0; j <= N; ++j) {
        expectEqual(psi.at(j), psi0.at(j));
        expectEqual(lambda.at(j), lambda0.at(j));
    }
    for (int j = 0; j < N; ++j) {
        const bloch::StepGradient g = bloch::stepGradient(psi0.at(j + 1), lambda0.at(j + 1));
        const double x = fixed.x[j], y = fixed.y[j];
        EXPECT_EQ(moved.x[j], x - kappa * dt * g.R * g.gx - 2.0 * kappa * dt * mu * x);
        EXPECT_EQ(moved.y[j], y - kappa * dt * g.R * g.gy - 2.0 * kappa * dt * mu * y);
    }
}

namespace {

// The largest deviation of -2*pi*sc*dt*R*g from the central difference of
// R^2, over all samples and both components, relative to the largest
// gradient.
double gradientError(int N, double sc, double f)
{
    const double dt = 1e-3 / N, h = 1e-3;  // h in Hz: R^2 is smooth on that scale
    Samples s = shapedSamples(N);
    SpinorTrack psi(N), lambda(N);
    bloch::pairPass(s.view(), sc, f, kTarget, {dt, 0.0, 0.0}, psi, lambda);
    double worst = 0.0, largest = 0.0;
    for (int j = 0; j < N; ++j) {
        const bloch::StepGradient g = bloch::stepGradient(psi.at(j + 1), lambda.at(j + 1));
        for (int c = 0; c < 2; ++c) {
            std::vector<double>& v = c == 0 ? s.x : s.y;
            const double keep = v[j];
            v[j] = keep + h;
            const double up = overlap(s, sc, f, dt, kTarget);
            v[j] = keep - h;
            const double down = overlap(s, sc, f, dt, kTarget);
            v[j] = keep;
            const double numeric = (up * up - down * down) / (2 * h);
            const double analytic = -kTwoPi * sc * dt * g.R * (c == 0 ? g.gx : g.gy);
            worst = std::max(worst, std::fabs(numeric - analytic));
            largest = std::max(largest, std::fabs(analytic));
        }
    }
    return worst / largest;
}

}  // namespace

TEST(PairPass, GradientMatchesFiniteDifferencesForSmallStepAngles)
{
    // The gradient takes the change of a step's rotation as acting after the
    // step, which is right to first order in the step angle (here at most
    // 2*pi*sc*|B|*dt, some 8 mrad at N = 200): the deviation is a fraction of
    // that angle, and falls with it.
    const double sc = 0.8, f = 60.0;
    const double coarse = gradientError(200, sc, f);
    const double fine = gradientError(800, sc, f);
    EXPECT_LT(coarse, 1e-2);
    EXPECT_LT(fine, 0.4 * coarse);
}
