// The design cost and its exact gradient: the cost against end spinors from
// a fresh state track, the gradient against central finite differences at
// large step angles, the first-order gradient of the passes as its limit at
// small step angles, and the cases where only the penalty is left.

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/design/cost_gradient.h"
#include "core/design/pair_pass.h"
#include "core/design/spinor_step.h"

using bloch::Spinor;

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Problem {
    std::vector<double> x, y;  // waveform, Hz
    double tp = 1e-3;
    std::vector<double> f, sc;
    std::vector<Spinor> targets;  // Ks x Kf, column-major
    double mu = 0.0;

    bloch::Index N() const { return x.size(); }
    double dt() const { return tp / static_cast<double>(N()); }
    bloch::Samples samples() const { return {x.data(), y.data(), N()}; }
    bloch::DesignGrid grid() const
    {
        return {f.data(), f.size(), sc.data(), sc.size(), targets.data()};
    }
};

// J computed the plain way: every pair's end spinor from (1, 0), its real
// overlap with the target, the mean of the squares, less the penalty.
double plainCost(const Problem& p)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < p.sc.size(); ++i)
        for (std::size_t o = 0; o < p.f.size(); ++o) {
            Spinor X{1, 0, 0, 0};
            for (std::size_t j = 0; j < p.N(); ++j)
                X = bloch::spinorStep(X, {p.sc[i] * p.x[j], p.sc[i] * p.y[j], p.f[o]}, p.dt());
            const Spinor& T = p.targets[i + o * p.sc.size()];
            const double R = X.re0 * T.re0 + X.im0 * T.im0 + X.re1 * T.re1 + X.im1 * T.im1;
            sum += R * R;
        }
    double power = 0.0;
    for (std::size_t j = 0; j < p.N(); ++j)
        power += p.x[j] * p.x[j] + p.y[j] * p.y[j];
    return sum / static_cast<double>(p.sc.size() * p.f.size()) - p.mu * p.dt() * power;
}

struct Computed {
    double cost;
    std::vector<double> gx, gy;
};

Computed computed(const Problem& p)
{
    Computed c{0.0, std::vector<double>(p.N()), std::vector<double>(p.N())};
    bloch::SpinorTrack psi(p.N());
    c.cost = bloch::designCostGradient(p.samples(), p.grid(), p.dt(), p.mu, psi,
                                       {c.gx.data(), c.gy.data()});
    return c;
}

// Random unit spinor.
Spinor randomSpinor(std::mt19937& rng)
{
    std::normal_distribution<double> n(0.0, 1.0);
    Spinor s{n(rng), n(rng), n(rng), n(rng)};
    const double m = std::sqrt(s.re0 * s.re0 + s.re1 * s.re1 + s.im0 * s.im0 + s.im1 * s.im1);
    return {s.re0 / m, s.re1 / m, s.im0 / m, s.im1 / m};
}

// Random samples of magnitude up to `peak` Hz, random targets.
Problem randomProblem(unsigned seed, int N, double peak, std::vector<double> f,
                      std::vector<double> sc, double mu)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Problem p;
    for (int j = 0; j < N; ++j) {
        p.x.push_back(peak * u(rng));
        p.y.push_back(peak * u(rng));
    }
    p.f = std::move(f);
    p.sc = std::move(sc);
    for (std::size_t k = 0; k < p.f.size() * p.sc.size(); ++k)
        p.targets.push_back(randomSpinor(rng));
    p.mu = mu;
    return p;
}

// The largest step angle 2*pi*|B|*dt over all pairs and steps, rad.
double largestStepAngle(const Problem& p)
{
    double worst = 0.0;
    for (double s : p.sc)
        for (double f : p.f)
            for (std::size_t j = 0; j < p.N(); ++j)
                worst = std::max(worst, kTwoPi * p.dt() *
                                            std::sqrt(s * s * (p.x[j] * p.x[j] + p.y[j] * p.y[j]) +
                                                      f * f));
    return worst;
}

// Largest deviation of the gradient from central differences of plainCost,
// relative to the gradient's largest component.
double finiteDifferenceError(Problem p, double h)
{
    const Computed c = computed(p);
    double worst = 0.0, largest = 0.0;
    for (std::size_t j = 0; j < p.N(); ++j)
        for (std::vector<double>* part : {&p.x, &p.y}) {
            const double keep = (*part)[j];
            (*part)[j] = keep + h;
            const double up = plainCost(p);
            (*part)[j] = keep - h;
            const double down = plainCost(p);
            (*part)[j] = keep;
            const double fd = (up - down) / (2 * h);
            const double g = part == &p.x ? c.gx[j] : c.gy[j];
            worst = std::max(worst, std::fabs(g - fd));
            largest = std::max(largest, std::fabs(g));
        }
    return worst / largest;
}

}  // namespace

TEST(CostGradient, CostIsTheMeanSquaredOverlapLessThePenalty)
{
    const Problem p = randomProblem(7, 40, 3000.0, {-400, 0, 250}, {0.7, 1.0, 1.3}, 2e-7);
    const Computed c = computed(p);
    // 40 steps of rounding in each track.
    EXPECT_NEAR(c.cost, plainCost(p), 1e-13);

    // Without a gradient row only the state tracks run, to the same cost.
    bloch::SpinorTrack psi(p.N());
    EXPECT_EQ(bloch::designCostGradient(p.samples(), p.grid(), p.dt(), p.mu, psi, {}), c.cost);
}

TEST(CostGradient, MatchesCentralDifferencesAtLargeStepAngles)
{
    struct Case {
        const char* name;
        Problem p;
        double minAngle;  // the case is only worth its name above this, rad
    };
    Problem withZeros = randomProblem(5, 12, 4000.0, {0.0, 700.0}, {1.0}, 0.0);
    withZeros.x[3] = withZeros.y[3] = 0.0;  // a zero-field step at f = 0
    withZeros.x[7] = 0.0;
    const Case cases[] = {
        {"one pair, few steps", randomProblem(1, 8, 2000.0, {150.0}, {1.0}, 0.0), 1.0},
        {"grid, complex targets", randomProblem(2, 20, 6000.0, {-900, -100, 400}, {0.6, 1.4}, 0.0),
         2.0},
        {"penalty", randomProblem(3, 16, 5000.0, {-300, 300}, {0.8, 1.2}, 3e-6), 1.5},
        {"angles past pi", randomProblem(4, 6, 12000.0, {2000.0}, {1.5}, 0.0), 3.2},
        {"zero-field steps", withZeros, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(largestStepAngle(c.p), c.minAngle);
        // h = 1e-3 Hz: the third derivative, ~(2*pi*dt)^3, makes the
        // truncation error negligible, and rounding in J (~1e-16) divided by
        // h stays some 1e-9 of the gradient's scale (~2*pi*dt*sc ~ 1e-3 per Hz).
        EXPECT_LT(finiteDifferenceError(c.p, 1e-3), 1e-6);
    }
}

TEST(CostGradient, FirstOrderGradientOfThePassesIsItsSmallAngleLimit)
{
    // The passes take -2*pi*sc*dt*R*gx as d(R^2)/dx_j; the exact gradient
    // agrees with it to a fraction of the step angle, and not at large angles.
    auto deviation = [](int N, double peak) {
        Problem p = randomProblem(11, N, peak, {80.0}, {0.9}, 0.0);
        const Computed c = computed(p);
        bloch::SpinorTrack psi(p.N()), lambda(p.N());
        // One pass with kappa = 1: x changes by -dt*R*gx, so the first-order
        // d(R^2)/dx_j is 2*pi*sc times the change.
        std::vector<double> x = p.x, y = p.y;
        bloch::pairPass({x.data(), y.data(), p.N()}, p.sc[0], p.f[0], p.targets[0],
                        {p.dt(), 1.0, 0.0}, psi, lambda);
        double worst = 0.0, largest = 0.0;
        for (std::size_t j = 0; j < p.N(); ++j) {
            const double fx = kTwoPi * p.sc[0] * (x[j] - p.x[j]);
            const double fy = kTwoPi * p.sc[0] * (y[j] - p.y[j]);
            worst = std::max({worst, std::fabs(fx - c.gx[j]), std::fabs(fy - c.gy[j])});
            largest = std::max({largest, std::fabs(c.gx[j]), std::fabs(c.gy[j])});
        }
        return worst / largest;
    };
    // Peak step angles of about 0.25, 0.06 and 1.5 rad.
    const double coarse = deviation(200, 10000.0), fine = deviation(800, 10000.0);
    EXPECT_LT(coarse, 0.2);
    EXPECT_LT(fine, 0.4 * coarse);
    EXPECT_GT(deviation(20, 15000.0), 0.1);
}

TEST(CostGradient, OnlyThePenaltyIsLeftWhereTheOverlapIsStationary)
{
    Problem p = randomProblem(9, 30, 1500.0, {-50.0, 120.0}, {1.0}, 4e-6);
    // Pair 1 ends exactly on its target (R = 1, a maximum of R^2); pair 2 has
    // a zero target (R = 0).
    Spinor X{1, 0, 0, 0};
    for (std::size_t j = 0; j < p.N(); ++j)
        X = bloch::spinorStep(X, {p.x[j], p.y[j], p.f[0]}, p.dt());
    p.targets = {X, Spinor{}};
    const Computed c = computed(p);
    double power = 0.0;
    for (std::size_t j = 0; j < p.N(); ++j) {
        // Gradient entries are ~1e-3 per Hz in general; 1e-12 is rounding.
        EXPECT_NEAR(c.gx[j], -2.0 * p.mu * p.dt() * p.x[j], 1e-12);
        EXPECT_NEAR(c.gy[j], -2.0 * p.mu * p.dt() * p.y[j], 1e-12);
        power += p.x[j] * p.x[j] + p.y[j] * p.y[j];
    }
    EXPECT_NEAR(c.cost, 0.5 - p.mu * p.dt() * power, 1e-13);
}
