// The spinor step against the rotation step (the same turn, seen through the
// Bloch vector), against the Cayley-Klein recursion in complex arithmetic,
// and against closed forms that also fix the phase of the spinor.

#include <cfloat>
#include <cmath>
#include <complex>
#include <random>

#include <gtest/gtest.h>

#include "core/rotation_step.h"
#include "core/design/spinor_step.h"

using bloch::FieldSample;
using bloch::Spinor;
using bloch::Vec3;
using cplx = std::complex<double>;

namespace {

Vec3 blochVector(const Spinor& X)
{
    const cplx up(X.re0, X.im0), down(X.re1, X.im1);
    const cplx t = std::conj(up) * down;
    return {2 * t.real(), 2 * t.imag(), std::norm(up) - std::norm(down)};
}

double norm2(const Spinor& X)
{
    return X.re0 * X.re0 + X.re1 * X.re1 + X.im0 * X.im0 + X.im1 * X.im1;
}

void expectNear(const Spinor& a, const Spinor& b, double tol)
{
    EXPECT_NEAR(a.re0, b.re0, tol);
    EXPECT_NEAR(a.re1, b.re1, tol);
    EXPECT_NEAR(a.im0, b.im0, tol);
    EXPECT_NEAR(a.im1, b.im1, tol);
}

Spinor run(Spinor X, const FieldSample& B, double tp, int N)
{
    for (int k = 0; k < N; ++k)
        X = bloch::spinorStep(X, B, tp / N);
    return X;
}

}  // namespace

TEST(SpinorStep, ZeroFieldReturnsItsInputExactly)
{
    const Spinor X{0.3, -0.4, 0.5, -0.7};
    const Spinor Y = bloch::spinorStep(X, {0, 0, 0}, 1e-3);
    EXPECT_EQ(Y.re0, X.re0);
    EXPECT_EQ(Y.re1, X.re1);
    EXPECT_EQ(Y.im0, X.im0);
    EXPECT_EQ(Y.im1, X.im1);
}

TEST(SpinorStep, TurnsLikeTheRotationStepAndKeepsTheNorm)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 1000; ++trial) {
        const Spinor X{u(rng), u(rng), u(rng), u(rng)};
        const FieldSample B{800 * u(rng), 800 * u(rng), 1500 * u(rng)};
        const double dt = 1e-3 * (u(rng) + 1.0);
        const Spinor Y = bloch::spinorStep(X, B, dt);
        // Angles up to a few turns on values of order 1: both kernels round
        // to some 1e-15, so 1e-13 leaves room and still catches any wrong
        // sign, axis or half angle.
        EXPECT_NEAR(norm2(Y), norm2(X), 1e-14);
        const Vec3 turned = bloch::rotationStep(blochVector(X), B, dt);
        const Vec3 got = blochVector(Y);
        EXPECT_NEAR(got.x, turned.x, 1e-13);
        EXPECT_NEAR(got.y, turned.y, 1e-13);
        EXPECT_NEAR(got.z, turned.z, 1e-13);
    }
}

TEST(SpinorStep, FollowsTheCayleyKleinRecursion)
{
    // alpha' = p*alpha - conj(q)*beta, beta' = q*alpha + conj(p)*beta with
    // p = c - i*s*nz, q = -i*s*(nx + i*ny): the same step in complex form,
    // which the Bloch vector alone cannot tell apart from a phase error.
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        const Spinor X{u(rng), u(rng), u(rng), u(rng)};
        const FieldSample B{500 * u(rng), 500 * u(rng), 500 * u(rng)};
        const double dt = 1e-3 * (u(rng) + 1.0);
        const double b = std::sqrt(B.bx * B.bx + B.by * B.by + B.bz * B.bz);
        const double half = -bloch::kTwoPi * b * dt / 2;
        const double c = std::cos(half), s = std::sin(half);
        const cplx p(c, -s * B.bz / b), q = cplx(0, -s) * cplx(B.bx / b, B.by / b);
        const cplx alpha(X.re0, X.im0), beta(X.re1, X.im1);
        const cplx a = p * alpha - std::conj(q) * beta, bb = q * alpha + std::conj(p) * beta;
        expectNear(bloch::spinorStep(X, B, dt), {a.real(), bb.real(), a.imag(), bb.imag()},
                   1e-14);
    }
}

TEST(SpinorStep, ClosedForms)
{
    const double r = std::sqrt(0.5);
    // 250 Hz along x for 1 ms is a quarter turn: (1, 0) -> (1/sqrt2, i/sqrt2),
    // Bloch vector (0, 1, 0), in any number of equal steps. Rounding grows
    // with the step count, some 1e-16 per step.
    for (int N : {1, 7, 100, 1000}) {
        SCOPED_TRACE(N);
        expectNear(run({1, 0, 0, 0}, {250, 0, 0}, 1e-3, N), {r, 0, 0, r}, 1e-13);
    }
    // 100 Hz along z for 2.5 ms turns (1, 1)/sqrt2, Bloch vector (1, 0, 0),
    // clockwise by a quarter turn: ((1 + i)/2, (1 - i)/2), Bloch (0, -1, 0).
    const Spinor end = run({r, r, 0, 0}, {0, 0, 100}, 2.5e-3, 40);
    expectNear(end, {0.5, 0.5, 0.5, -0.5}, 1e-14);
    const Vec3 v = blochVector(end);
    EXPECT_NEAR(v.x, 0.0, 1e-14);
    EXPECT_NEAR(v.y, -1.0, 1e-14);
    EXPECT_NEAR(v.z, 0.0, 1e-14);
}

TEST(SpinorStep, FieldsUpToTheLargestDoubleTurnAsTheyDoScaledDown)
{
    // A field B and steps of dt turn by the angle of B/S and steps of dt*S
    // (S a power of 2: the same B*dt); the rotation step takes the same turn.
    // Rows cover |B| beyond realmax/(2*pi), where -2*pi*|B| overflows, up to
    // |B| = realmax. The steps are 2^-1018 s, the shortest that is still a
    // normal double (a subnormal dt would carry fewer digits than the
    // field), so the angles run to some hundred radians. Tolerance: the
    // large field's angle is rounded in another order, 1 ulp of such angles
    // per step.
    struct Case {
        FieldSample B;  // Hz
        double S;
    };
    const Case cases[] = {
        {{0x1p1020 * 3, -0x1p1020 * 2, 0x1p1020 * 1.5}, 0x1p1016},
        {{0.0, 0.0, 0x1p1022 * 1.1}, 0x1p1012},
        {{DBL_MAX, 0.0, 0.0}, 0x1p1023},
        {{-0x1p1022 * 1.2, 0x1p1022 * 1.6, 0.0}, 0x1p1023},
        {{0.0, 0.0, -DBL_MAX}, 0x1p1020},
    };
    const Spinor X0{0.6, 0.0, 0.0, 0.8};
    const double dt = 0x1p-1018;
    for (const Case& c : cases) {
        const FieldSample small{c.B.bx / c.S, c.B.by / c.S, c.B.bz / c.S};
        const Spinor want = run(X0, small, 4 * dt * c.S, 4);
        const Spinor got = run(X0, c.B, 4 * dt, 4);
        expectNear(got, want, 1e-13);
        const Vec3 M = bloch::rotationStep({0, 0, 1}, c.B, dt);
        const Vec3 Mwant = bloch::rotationStep({0, 0, 1}, small, dt * c.S);
        EXPECT_NEAR(M.x, Mwant.x, 1e-13);
        EXPECT_NEAR(M.y, Mwant.y, 1e-13);
        EXPECT_NEAR(M.z, Mwant.z, 1e-13);
        const Vec3 back = bloch::rotationStepReverse(M, c.B, dt);
        EXPECT_NEAR(back.z, 1.0, 1e-13);
    }
}
