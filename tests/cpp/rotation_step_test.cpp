// RotationStep against an independent computation: the propagator of
// dM/dt = 2*pi*(M x B) as a matrix exponential by scaling and squaring, which
// shares nothing with the Rodrigues form of the kernel.

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "core/rotation_step.h"

using bloch::FieldSample;
using bloch::RelaxFactors;
using bloch::Vec3;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTwoPi = 6.283185307179586;

using Mat3 = double[3][3];

// Callers must pass an out that is neither a nor b, because each entry is zeroed and summed while
// the inputs are still being read.
void multiply(const Mat3 a, const Mat3 b, Mat3 out)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            out[i][j] = 0.0;
            for (int k = 0; k < 3; ++k)
                out[i][j] += a[i][k] * b[k][j];
        }
}

// exp(A) for the generator A of one step, A*M = -2*pi*dt * (B x M).
Vec3 propagate(const Vec3& M, const FieldSample& B, double dt)
{
    const double w = -kTwoPi * dt;
    // With B = (0, 0, b) and M = (1, 0, 0), A*M is (0, w*b, 0). As w is negative, M starts toward
    // -y, the clockwise sense the kernel must show.
    Mat3 A = {{0, -w * B.bz, w * B.by}, {w * B.bz, 0, -w * B.bx}, {-w * B.by, w * B.bx, 0}};
    int squarings = 0;
    // norm is the turn angle in radians. It is halved until the series converges fast: 1 rad takes
    // 7 halvings, to 0.0078. An infinite field or dt would never leave the loop.
    double norm = std::fabs(w) * std::sqrt(B.bx * B.bx + B.by * B.by + B.bz * B.bz);
    while (norm > 0.01) {
        norm /= 2;
        ++squarings;
    }
    const double scale = std::ldexp(1.0, -squarings);
    Mat3 X, term = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, E = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, next;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            X[i][j] = A[i][j] * scale;
    // Each pass turns X^(n-1)/(n-1)! into X^n/n!. With a norm of at most 0.01, the first term left
    // out is about 0.01^13/13!, near 1e-36, far below double rounding.
    for (int order = 1; order <= 12; ++order) {
        multiply(term, X, next);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                term[i][j] = next[i][j] / order;
                E[i][j] += term[i][j];
            }
    }
    // Undoes the scaling, since exp(A) is exp(X) raised to 2^squarings and each squaring doubles
    // the angle. The product goes through next because multiply cannot write into its own input.
    for (int s = 0; s < squarings; ++s) {
        multiply(E, E, next);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                E[i][j] = next[i][j];
    }
    return {E[0][0] * M.x + E[0][1] * M.y + E[0][2] * M.z,
            E[1][0] * M.x + E[1][1] * M.y + E[1][2] * M.z,
            E[2][0] * M.x + E[2][1] * M.y + E[2][2] * M.z};
}

double length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void expectNear(const Vec3& a, const Vec3& b, double tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void expectBitwise(const Vec3& a, const Vec3& b)
{
    // Compares by value with no tolerance: +0 equals -0, and a NaN fails even against itself.
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

}  // namespace

TEST(RotationStep, MatchesMatrixExponentialForRandomFields)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 500; ++trial) {
        const FieldSample B{300 * u(rng), 300 * u(rng), 500 * u(rng)};
        const Vec3 M{u(rng), u(rng), u(rng)};
        // dt lies between 0 and 2 ms. The strongest field is about 656 Hz, so a step turns M by at
        // most about 1.3 turns.
        const double dt = 1e-3 * (u(rng) + 1.0);
        const Vec3 forward = bloch::rotationStep(M, B, dt);
        // Angles up to a few turns: the series and the squarings round to ~1e-14.
        expectNear(forward, propagate(M, B, dt), 1e-12);
        // These two checks need no reference propagator: a rotation keeps the length, and the
        // reverse step must bring M back.
        EXPECT_NEAR(length(forward), length(M), 1e-14);
        expectNear(bloch::rotationStepReverse(forward, B, dt), M, 1e-14);
    }
}

TEST(RotationStep, ZeroFieldLeavesMagnetisationBitForBit)
{
    const Vec3 M{0.3, -0.7, 0.2};
    expectBitwise(bloch::rotationStep(M, {0, 0, 0}, 1e-3), M);
    expectBitwise(bloch::rotationStepReverse(M, {0, 0, 0}, 1e-3), M);
    // The first factor acts on z and the second on x and y. Here z goes from 0.2 to (0.2 - 1)*0.5
    // + 1 = 0.6.
    const Vec3 relaxed = bloch::rotationStep(M, {0, 0, 0}, 1e-3, {0.5, 0.25}, 1.0);
    expectBitwise(relaxed, {M.x * 0.25, M.y * 0.25, (M.z - 1.0) * 0.5 + 1.0});
}

TEST(RotationStep, PrecessesClockwiseAboutPositiveZ)
{
    const double b = 37.0, dt = 1.3e-3;
    // 37 Hz for 1.3 ms is 0.0481 turn, about 0.302 rad, so y ends near -0.298. A wrong sense of
    // rotation would flip its sign.
    const Vec3 turned = bloch::rotationStep({1, 0, 0}, {0, 0, b}, dt);
    expectNear(turned, {std::cos(kTwoPi * b * dt), -std::sin(kTwoPi * b * dt), 0}, 1e-15);
}

TEST(RotationStep, FullTurnReturnsToStart)
{
    const Vec3 M{0.6, 0.0, 0.8};
    const double b = std::sqrt(3.0) * 1000.0;  // b * dt = 1 about a tilted axis
    const double c = 1000.0;
    expectNear(bloch::rotationStep(M, {c, c, c}, 1.0 / b), M, 1e-13);
}

struct RelaxCase {
    const char* name;
    double T1, T2;
    Vec3 start;
    Vec3 expected;  // after one zero-field step of dt = 1 ms, M0 = 1
};

TEST(RotationStep, RelaxationLimits)
{
    const double dt = 1e-3;
    // An infinite time must act as a factor of 1 and a zero time as 0. In the finite row dt/T2 =
    // 0.5 and dt/T1 = 0.1, so x decays to 0.607 and z recovers from 0 to 0.095.
    const RelaxCase cases[] = {
        {"both infinite: no decay", kInf, kInf, {0.5, 0.5, 0.1}, {0.5, 0.5, 0.1}},
        {"T2 = 0: transverse gone", kInf, 0.0, {0.5, 0.5, 0.1}, {0.0, 0.0, 0.1}},
        {"T1 = 0: Mz set to M0", 0.0, kInf, {0.5, 0.5, 0.1}, {0.5, 0.5, 1.0}},
        {"finite", 0.01, 0.002, {1.0, 0.0, 0.0},
         {std::exp(-0.5), 0.0, 1.0 - std::exp(-0.1)}},
    };
    for (const RelaxCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RelaxFactors E = bloch::makeRelaxFactors(dt, c.T1, c.T2);
        expectNear(bloch::rotationStep(c.start, {0, 0, 0}, dt, E, 1.0), c.expected, 1e-15);
    }
}

TEST(RotationStep, RelaxesTheRotatedVector)
{
    // About x with T2 = 0: what survives is the z part after the turn.
    const double b = 100.0, dt = 1e-3;
    // The turn is 36 degrees, to y = 0.588 and z = 0.809, and T2 = 0 then removes y. Relaxing
    // before the turn would leave y in place.
    const RelaxFactors E = bloch::makeRelaxFactors(dt, kInf, 0.0);
    const Vec3 M = bloch::rotationStep({0, 0, 1}, {b, 0, 0}, dt, E, 0.0);
    expectNear(M, {0, 0, std::cos(kTwoPi * b * dt)}, 1e-15);
}
