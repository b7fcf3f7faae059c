// Bulk motion: its interpolation against quadrature and against rotations
// built here from axis and angle, and a moving spin's phase under constant
// gradients against its closed form, in the scalar loop and in every lane set.

#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "core/bulk_motion.h"
#include "core/ensemble_loop.h"
#include "core/simd/fast_ensemble.h"
#include "lane_test_support.h"
#include "core/recording/record_precession.h"

namespace {

using bloch::BulkMotion;
using bloch::Index;
using bloch::Matrix3;

const double kPi = 3.14159265358979323846;

// The rotation by angle about the unit axis n (Rodrigues), column after column.
Matrix3 axisAngle(const double* n, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    Matrix3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i + 3 * j] = (i == j ? c : 0.0) + (1.0 - c) * n[i] * n[j];
    m[1] += s * n[2];
    m[3] -= s * n[2];
    m[6] += s * n[1];
    m[2] -= s * n[1];
    m[5] += s * n[0];
    m[7] -= s * n[0];
    return m;
}

Matrix3 product(const Matrix3& a, const Matrix3& b)
{
    Matrix3 c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int l = 0; l < 3; ++l)
                c[i + 3 * j] += a[i + 3 * l] * b[l + 3 * j];
    return c;
}

// Four samples at uneven times; from each to the next the object turns by
// a known angle about a known axis (one of them more than 90 degrees).
struct Samples {
    BulkMotion m;
    std::vector<std::vector<double>> axis{{0, 0, 1}, {0.6, 0.8, 0}, {0, -0.6, 0.8}};
    std::vector<double> angle{0.4, 2.1, -0.9};
    std::vector<Matrix3> R;

    Samples()
    {
        m.t = {0.5e-3, 1.1e-3, 2.0e-3, 2.3e-3};
        m.d = {0.0, 0.0, 0.0, 0.002, -0.001, 0.0, 0.002, 0.003, 0.001, -0.001, 0.0, 0.004};
        const double n0[3] = {0.48, 0.6, 0.64};
        R.push_back(axisAngle(n0, 1.3));
        for (int j = 0; j < 3; ++j)
            R.push_back(product(R[j], axisAngle(axis[j].data(), angle[j])));
        for (const Matrix3& r : R)
            m.R.insert(m.R.end(), r.begin(), r.end());
    }
};

// The mean of f over [a, b] by Simpson's rule on n panels; f smooth between
// the sample times, which the panels' ends take in (n a multiple of the
// grid the sample times lie on).
template <class F>
std::vector<double> simpson(F f, double a, double b, int n, int size)
{
    std::vector<double> sum(size, 0.0);
    const double h = (b - a) / n;
    for (int j = 0; j <= 2 * n; ++j) {
        const double w = (j == 0 || j == 2 * n) ? 1.0 : (j % 2 ? 4.0 : 2.0);
        const std::vector<double> v = f(a + 0.5 * h * j);
        for (int c = 0; c < size; ++c)
            sum[c] += w * v[c];
    }
    for (double& s : sum)
        s /= 6.0 * n;
    return sum;
}

TEST(BulkMotion, RotationAtSamplesAndBetweenIsTheTurnAboutItsAxis)
{
    const Samples s;
    for (int j = 0; j < 4; ++j) {
        const Matrix3 R = bloch::rotationAt(s.m, s.m.t[j]);
        for (int c = 0; c < 9; ++c)
            EXPECT_NEAR(R[c], s.R[j][c], 1e-14) << "sample " << j;
    }
    // Held outside the samples.
    const Matrix3 before = bloch::rotationAt(s.m, 0.0), after = bloch::rotationAt(s.m, 1.0);
    for (int c = 0; c < 9; ++c) {
        EXPECT_NEAR(before[c], s.R[0][c], 1e-14);
        EXPECT_NEAR(after[c], s.R[3][c], 1e-14);
    }
    // A constant rate about the segment's own axis.
    for (int j = 0; j < 3; ++j)
        for (double f : {0.25, 0.5, 0.9}) {
            const double t = s.m.t[j] + f * (s.m.t[j + 1] - s.m.t[j]);
            const Matrix3 expected =
                product(s.R[j], axisAngle(s.axis[j].data(), f * s.angle[j]));
            const Matrix3 R = bloch::rotationAt(s.m, t);
            for (int c = 0; c < 9; ++c)
                EXPECT_NEAR(R[c], expected[c], 1e-14) << "segment " << j << ", fraction " << f;
        }
}

TEST(BulkMotion, MeansOverIntervalsAreTheIntegralsOfTheMotion)
{
    const Samples s;
    // Intervals before, across and after the samples; their ends and the
    // sample times lie on a grid of 0.1 ms.
    const double ends[][2] = {{0.0, 0.3e-3}, {0.2e-3, 0.8e-3}, {0.6e-3, 0.9e-3},
                              {0.9e-3, 2.4e-3}, {2.0e-3, 2.3e-3}, {2.2e-3, 3.0e-3},
                              {0.0, 4.0e-3}, {1.1e-3, 1.1e-3 + 1e-9}};
    for (const auto& e : ends) {
        const int n = 400 * static_cast<int>(std::lround((e[1] - e[0]) / 0.1e-3) + 1);
        const std::vector<double> d = simpson(
            [&](double t) {
                const auto v = bloch::translationAt(s.m, t);
                return std::vector<double>(v.begin(), v.end());
            },
            e[0], e[1], n, 3);
        const auto mean = bloch::meanTranslation(s.m, e[0], e[1]);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(mean[c], d[c], 1e-15) << "[" << e[0] << ", " << e[1] << "]";
        const std::vector<double> R = simpson(
            [&](double t) {
                const Matrix3 v = bloch::rotationAt(s.m, t);
                return std::vector<double>(v.begin(), v.end());
            },
            e[0], e[1], n, 9);
        const Matrix3 meanR = bloch::meanRotation(s.m, e[0], e[1]);
        for (int c = 0; c < 9; ++c)
            EXPECT_NEAR(meanR[c], R[c], 1e-11) << "[" << e[0] << ", " << e[1] << "]";
    }
}

// The translation is linear between samples and held outside: against the
// samples themselves.
TEST(BulkMotion, TranslationIsLinearBetweenSamplesAndHeldOutside)
{
    const Samples s;
    const auto mid = bloch::translationAt(s.m, 0.5 * (s.m.t[1] + s.m.t[2]));
    for (int c = 0; c < 3; ++c) {
        EXPECT_DOUBLE_EQ(mid[c], 0.5 * (s.m.d[3 + c] + s.m.d[6 + c]));
        EXPECT_EQ(bloch::translationAt(s.m, -1.0)[c], s.m.d[c]);
        EXPECT_EQ(bloch::translationAt(s.m, 9.0)[c], s.m.d[9 + c]);
    }
}

// One spin at r0 with M along x, the RF off, through N steps of constant
// gradients under `motion`: its final transverse M, through `isa`, by the
// rotating simulators' loop or (`polar`) the precession recorder's.
std::complex<double> precessed(const BulkMotion& motion, const double* r0, const double* G,
                               double T, Index N, bloch::simd::Isa isa, bool polar)
{
    std::vector<double> zero(N, 0.0), Gx(N, G[0]), Gy(N, G[1]), Gz(N, G[2]);
    bloch::PulseSteps pulse{bloch::makeTimeGrid(T, N), zero.data(), zero.data(),
                            Gx.data(),  Gy.data(),  Gz.data()};
    const bloch::MovedPulse moved = bloch::movePulse(pulse, motion);
    bloch::SpinArrays spins;
    spins.resize(5);  // a partial block beside the spin looked at
    for (Index i = 0; i < spins.n; ++i) {
        spins.x[i] = r0[0];
        spins.y[i] = r0[1];
        spins.z[i] = r0[2];
        spins.T1[i] = spins.T2[i] = HUGE_VAL;
        spins.M0[i] = 1.0;
        spins.Mx[i] = 1.0;
    }
    if (polar)
        bloch::recordPrecession(moved.steps, spins, isa);
    else
        bloch::simd::simulateEnsembleFast(moved.steps, {}, spins, isa);
    return {spins.Mx[4], spins.My[4]};
}

// A spin carried at velocity v from r0 (d = v*t, sampled at two times)
// collects -2*pi*G.(r0*T + v*T^2/2); one turning at rate w about z
// collects -2*pi*Gx*(x0*sin(wT) - y0*(1 - cos(wT)))/w under Gx alone. Both
// exact for steps of any length, in every set.
TEST(BulkMotion, MovingSpinPhaseIsTheClosedForm)
{
    const double T = 4e-3, r0[3] = {0.01, -0.02, 0.005}, G[3] = {800.0, -300.0, 500.0};
    const double v[3] = {0.3, 0.1, -0.2};
    BulkMotion line;
    line.t = {0.0, 1.0};
    line.d = {0.0, 0.0, 0.0, v[0], v[1], v[2]};
    double phase = 0.0;
    for (int c = 0; c < 3; ++c)
        phase += G[c] * (r0[c] * T + v[c] * T * T / 2.0);
    const std::complex<double> linear = std::polar(1.0, -2.0 * kPi * phase);

    // Rotation samples every 0.7 ms, not on the steps' borders.
    const double w = 2.0 * kPi * 150.0, z[3] = {0.0, 0.0, 1.0}, Gx[3] = {800.0, 0.0, 0.0};
    BulkMotion turn;
    for (int j = 0; j < 8; ++j) {
        turn.t.push_back(0.7e-3 * j);
        turn.d.insert(turn.d.end(), {0.0, 0.0, 0.0});
        const Matrix3 R = axisAngle(z, w * 0.7e-3 * j);
        turn.R.insert(turn.R.end(), R.begin(), R.end());
    }
    const double turned =
        Gx[0] * (r0[0] * std::sin(w * T) - r0[1] * (1.0 - std::cos(w * T))) / w;
    const std::complex<double> rotating = std::polar(1.0, -2.0 * kPi * turned);

    for (bloch::simd::Isa isa : bloch::simd::kAllIsas) {
        if (!bloch::simd::isaSupported(isa))
            continue;
        for (Index N : {Index(7), Index(64)})
            for (bool polar : {false, true}) {
                const char* loop = polar ? "precession" : "rotation";
                const std::complex<double> a = precessed(line, r0, G, T, N, isa, polar);
                EXPECT_NEAR(std::abs(a - linear), 0.0, 1e-12)
                    << bloch::simd::isaName(isa) << " N " << N << " " << loop;
                const std::complex<double> b = precessed(turn, r0, Gx, T, N, isa, polar);
                EXPECT_NEAR(std::abs(b - rotating), 0.0, 1e-12)
                    << bloch::simd::isaName(isa) << " N " << N << " " << loop;
            }
    }
}

// A motion that turns and moves through the whole of a test pulse, its
// samples between the steps' borders.
BulkMotion tumbling(double T)
{
    BulkMotion m;
    const double n[3] = {0.36, 0.48, 0.8};
    for (int j = 0; j < 6; ++j) {
        const double t = T * (0.93 * j - 0.4) / 4.0;
        m.t.push_back(t);
        m.d.insert(m.d.end(), {0.3 * std::sin(j), -0.2 * j, 0.1 * j * j});
        const Matrix3 R = axisAngle(n, 0.7 * j - 1.0);
        m.R.insert(m.R.end(), R.begin(), R.end());
    }
    return m;
}

// The lanes add the common offset where the scalar loop does, on steps of
// every size, equal or of several lengths (repeating, and all different);
// a row of zeros gives the bits of no row at all.
TEST(BulkMotion, LanesTakeTheCommonOffsetAsTheScalarLoopDoes)
{
    std::mt19937_64 rng(28);
    for (lanes::Turns turns :
         {lanes::Turns::Small, lanes::Turns::NearQuarter, lanes::Turns::LargeAndSmall})
        for (int grid = 0; grid < 3; ++grid) {
            const Index N = 300;
            lanes::Pulse p = lanes::testPulse(N, false, turns, rng);
            std::vector<double> durations(N);
            for (Index k = 0; k < N; ++k)
                durations[k] = grid == 1 ? 1e-5 * (1 + k % 3) : 1e-5 * (1.0 + 1e-3 * k);
            bloch::StepLengths store;
            if (grid > 0)
                p.steps.grid = bloch::makeTimeGrid(durations.data(), N, store);
            const bloch::MovedPulse moved = bloch::movePulse(p.steps, tumbling(3e-3));
            const lanes::Ensemble e = lanes::randomEnsemble(37, lanes::Gains::Complex, true, rng);
            bloch::SpinArrays want = e.spins;
            bloch::simd::simulateEnsembleFast(moved.steps, e.gains(), want,
                                              bloch::simd::Isa::Scalar);
            std::vector<double> zeros(N, 0.0);
            bloch::PulseSteps still = p.steps;
            still.common = zeros.data();
            for (bloch::simd::Isa isa : bloch::simd::kLaneIsas) {
                if (!bloch::simd::isaSupported(isa))
                    continue;
                SCOPED_TRACE(bloch::simd::isaName(isa));
                bloch::SpinArrays got = e.spins;
                bloch::simd::simulateEnsembleFast(moved.steps, e.gains(), got, isa);
                lanes::expectSameM(got, want, lanes::kTolM);
                bloch::SpinArrays none = e.spins, zero = e.spins;
                bloch::simd::simulateEnsembleFast(p.steps, e.gains(), none, isa);
                bloch::simd::simulateEnsembleFast(still, e.gains(), zero, isa);
                lanes::expectSameMBits(zero, none);
            }
        }
}

}  // namespace
