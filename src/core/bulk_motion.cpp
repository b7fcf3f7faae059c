#include "bulk_motion.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace bloch {

namespace {

// A segment between samples: -1 before the first, K - 1 after the last.
using Segment = std::ptrdiff_t;

Segment segmentOf(const BulkMotion& m, double t)
{
    return static_cast<Segment>(std::upper_bound(m.t.begin(), m.t.end(), t) - m.t.begin()) - 1;
}

Segment lastSample(const BulkMotion& m)
{
    return static_cast<Segment>(m.samples()) - 1;
}

Quaternion product(const Quaternion& p, const Quaternion& q)
{
    return {p[0] * q[0] - p[1] * q[1] - p[2] * q[2] - p[3] * q[3],
            p[0] * q[1] + p[1] * q[0] + p[2] * q[3] - p[3] * q[2],
            p[0] * q[2] - p[1] * q[3] + p[2] * q[0] + p[3] * q[1],
            p[0] * q[3] + p[1] * q[2] - p[2] * q[1] + p[3] * q[0]};
}

Quaternion conjugate(const Quaternion& q)
{
    return {q[0], -q[1], -q[2], -q[3]};
}

Matrix3 times(const Matrix3& a, const Matrix3& b)
{
    Matrix3 c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            c[i + 3 * j] = (a[i] * b[3 * j] + a[i + 3] * b[3 * j + 1]) + a[i + 6] * b[3 * j + 2];
    return c;
}

// I + a*K + b*K^2, K the cross-product matrix of the unit axis n (K*v = n x v,
// K^2 = n*n^T - I).
Matrix3 turnSeries(const std::array<double, 3>& n, double a, double b)
{
    Matrix3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i + 3 * j] = (i == j ? 1.0 - b : 0.0) + b * n[i] * n[j];
    m[1 + 3 * 0] += a * n[2];
    m[0 + 3 * 1] -= a * n[2];
    m[0 + 3 * 2] += a * n[1];
    m[2 + 3 * 0] -= a * n[1];
    m[2 + 3 * 1] += a * n[0];
    m[1 + 3 * 2] -= a * n[0];
    return m;
}

// 1 - sin(h)/h, without the cancellation of the difference for small h.
double oneMinusSinc(double h)
{
    const double h2 = h * h;
    if (std::abs(h) < 0.1)
        return h2 / 6.0 * (1.0 - h2 / 20.0 * (1.0 - h2 / 42.0 * (1.0 - h2 / 72.0)));
    return 1.0 - std::sin(h) / h;
}

// The turn from sample j to sample j + 1 in the frame of sample j: theta
// about the unit axis n, the shorter way.
struct SegmentTurn {
    Matrix3 start;  // the rotation of sample j
    std::array<double, 3> n{};
    double theta = 0.0;
};

SegmentTurn segmentTurn(const BulkMotion& m, Index j)
{
    SegmentTurn s;
    const Quaternion qj = quaternionOf(&m.R[9 * j]);
    s.start = matrixOf(qj);
    if (j + 1 >= m.samples())
        return s;
    Quaternion rel = product(conjugate(qj), quaternionOf(&m.R[9 * (j + 1)]));
    if (rel[0] < 0.0)
        rel = {-rel[0], -rel[1], -rel[2], -rel[3]};
    const double u = std::sqrt(rel[1] * rel[1] + rel[2] * rel[2] + rel[3] * rel[3]);
    if (u == 0.0)
        return s;
    s.theta = 2.0 * std::atan2(u, rel[0]);
    s.n = {rel[1] / u, rel[2] / u, rel[3] / u};
    return s;
}

// The pieces of [a, b] between sample times: f(j, u, v) for each, j the
// segment (-1 before the first sample, K - 1 after the last, else between
// samples j and j + 1).
template <class F>
void forEachPiece(const BulkMotion& m, double a, double b, F f)
{
    Segment j = segmentOf(m, a);
    double u = a;
    while (true) {
        const double end = j < lastSample(m) ? std::min(b, m.t[j + 1]) : b;
        f(j, u, end);
        if (end >= b)
            return;
        u = end;
        ++j;
    }
}

// The translation of segment j at time t inside it (or held outside).
std::array<double, 3> translationIn(const BulkMotion& m, Segment j, double t)
{
    const Segment last = lastSample(m);
    if (j < 0)
        return {m.d[0], m.d[1], m.d[2]};
    if (j >= last)
        return {m.d[3 * last], m.d[3 * last + 1], m.d[3 * last + 2]};
    const double s = (t - m.t[j]) / (m.t[j + 1] - m.t[j]);
    std::array<double, 3> d{};
    for (int c = 0; c < 3; ++c)
        d[c] = m.d[3 * j + c] + s * (m.d[3 * (j + 1) + c] - m.d[3 * j + c]);
    return d;
}

// The segment whose rotation a sample index holds outside the samples.
Index heldSample(const BulkMotion& m, Segment j)
{
    return static_cast<Index>(j < 0 ? 0 : std::min(j, lastSample(m)));
}

// Between samples j and j + 1 (not held).
bool between(const BulkMotion& m, Segment j)
{
    return j >= 0 && j < lastSample(m);
}

}  // namespace

Quaternion quaternionOf(const double* m)
{
    const auto at = [m](int i, int j) { return m[i + 3 * j]; };
    const double trace = at(0, 0) + at(1, 1) + at(2, 2);
    Quaternion q;
    if (trace > 0.0) {
        const double s = 2.0 * std::sqrt(trace + 1.0);
        q = {0.25 * s, (at(2, 1) - at(1, 2)) / s, (at(0, 2) - at(2, 0)) / s,
             (at(1, 0) - at(0, 1)) / s};
    } else if (at(0, 0) >= at(1, 1) && at(0, 0) >= at(2, 2)) {
        const double s = 2.0 * std::sqrt(1.0 + at(0, 0) - at(1, 1) - at(2, 2));
        q = {(at(2, 1) - at(1, 2)) / s, 0.25 * s, (at(0, 1) + at(1, 0)) / s,
             (at(0, 2) + at(2, 0)) / s};
    } else if (at(1, 1) >= at(2, 2)) {
        const double s = 2.0 * std::sqrt(1.0 + at(1, 1) - at(0, 0) - at(2, 2));
        q = {(at(0, 2) - at(2, 0)) / s, (at(0, 1) + at(1, 0)) / s, 0.25 * s,
             (at(1, 2) + at(2, 1)) / s};
    } else {
        const double s = 2.0 * std::sqrt(1.0 + at(2, 2) - at(0, 0) - at(1, 1));
        q = {(at(1, 0) - at(0, 1)) / s, (at(0, 2) + at(2, 0)) / s, (at(1, 2) + at(2, 1)) / s,
             0.25 * s};
    }
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    const double sign = q[0] < 0.0 ? -1.0 : 1.0;
    for (double& c : q)
        c *= sign / norm;
    return q;
}

Matrix3 matrixOf(const Quaternion& q)
{
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    return {1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y + w * z),       2.0 * (x * z - w * y),
            2.0 * (x * y - w * z),       1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z + w * x),
            2.0 * (x * z + w * y),       2.0 * (y * z - w * x),       1.0 - 2.0 * (x * x + y * y)};
}

std::array<double, 3> translationAt(const BulkMotion& m, double t)
{
    return translationIn(m, segmentOf(m, t), t);
}

Matrix3 rotationAt(const BulkMotion& m, double t)
{
    const Segment j = segmentOf(m, t);
    const SegmentTurn s = segmentTurn(m, heldSample(m, j));
    if (!between(m, j) || s.theta == 0.0)
        return s.start;
    const double angle = s.theta * (t - m.t[j]) / (m.t[j + 1] - m.t[j]);
    return times(s.start, turnSeries(s.n, std::sin(angle), 1.0 - std::cos(angle)));
}

std::array<double, 3> meanTranslation(const BulkMotion& m, double a, double b)
{
    if (!(b > a))
        return translationAt(m, a);
    std::array<double, 3> sum{};
    forEachPiece(m, a, b, [&](Segment j, double u, double v) {
        const double w = (v - u) / (b - a);
        const std::array<double, 3> d = translationIn(m, j, 0.5 * (u + v));
        for (int c = 0; c < 3; ++c)
            sum[c] += w * d[c];
    });
    return sum;
}

// Over a piece [u, v] of segment j, the turn exp(theta*s*K) (s from 0 at
// sample j to 1 at sample j + 1) has the mean I + a*K + b*K^2 with, for
// s0, s1 the piece's ends, D = s1 - s0, m = (s0 + s1)/2, h = theta*D/2,
//   a = sinc(h)*sin(theta*m),  b = 1 - cos(theta*m)*sinc(h),
// which is the integral of sin and 1 - cos over the piece, divided by D.
Matrix3 meanRotation(const BulkMotion& m, double a, double b)
{
    if (!(b > a))
        return rotationAt(m, a);
    Matrix3 sum{};
    forEachPiece(m, a, b, [&](Segment j, double u, double v) {
        const double w = (v - u) / (b - a);
        const SegmentTurn s = segmentTurn(m, heldSample(m, j));
        Matrix3 piece = s.start;
        if (between(m, j) && s.theta != 0.0) {
            const double T = m.t[j + 1] - m.t[j];
            const double s0 = (u - m.t[j]) / T, s1 = (v - m.t[j]) / T;
            const double h = 0.5 * s.theta * (s1 - s0);
            const double mid = s.theta * 0.5 * (s0 + s1);
            const double sinc = 1.0 - oneMinusSinc(h);
            const double half = std::sin(0.5 * mid);
            const double bTerm = 2.0 * half * half + std::cos(mid) * oneMinusSinc(h);
            piece = times(s.start, turnSeries(s.n, sinc * std::sin(mid), bTerm));
        }
        for (int c = 0; c < 9; ++c)
            sum[c] += w * piece[c];
    });
    return sum;
}

MovedPulse movePulse(const PulseSteps& pulse, const BulkMotion& motion)
{
    MovedPulse out;
    out.steps = pulse;
    const Index N = pulse.grid.N;
    const std::vector<double> t = stepStarts(pulse.grid);
    out.common.resize(N);
    if (motion.rotates()) {
        out.Gx.resize(N);
        out.Gy.resize(N);
        out.Gz.resize(N);
    }
    for (Index k = 0; k < N; ++k) {
        const double gx = pulse.Gx[k], gy = pulse.Gy[k], gz = pulse.Gz[k];
        const std::array<double, 3> d = meanTranslation(motion, t[k], t[k + 1]);
        out.common[k] = (gx * d[0] + gy * d[1]) + gz * d[2];
        if (!motion.rotates())
            continue;
        // (R^T G)_c: column c of the mean rotation against G.
        const Matrix3 R = meanRotation(motion, t[k], t[k + 1]);
        out.Gx[k] = (R[0] * gx + R[1] * gy) + R[2] * gz;
        out.Gy[k] = (R[3] * gx + R[4] * gy) + R[5] * gz;
        out.Gz[k] = (R[6] * gx + R[7] * gy) + R[8] * gz;
    }
    out.steps.common = out.common.data();
    if (motion.rotates()) {
        out.steps.Gx = out.Gx.data();
        out.steps.Gy = out.Gy.data();
        out.steps.Gz = out.Gz.data();
    }
    return out;
}

}  // namespace bloch
