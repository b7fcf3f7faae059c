#pragma once

// The lane kernel as the toolbox shipped it before the step loop kept M in
// registers, formed the pi*dt-scaled fields once per pass and shortened the
// series of small steps: kept unchanged so that the benchmark times it beside
// the kernel of src/core/simd/block_kernel.h in one binary, on the same core.
// Not part of the toolbox; nothing but bench/ includes it. For steps of
// several lengths it reads a table of relaxation factors alone
// (laneRelaxTable without B0).

// The ensemble step loop for W spins at once, one spin per lane: the
// rotate-and-relax step of rotation_step.h, the same rotation to rounding.
// Steps that turn by at most 90 degrees take a half-angle (quaternion) form
// with polynomial cos and sin that needs no square root, division or range
// reduction; larger ones take the scalar step's own order of operations with
// a vectorised sincos. Written once over a lane type L and compiled once per
// instruction set, each in its own translation unit (blocks_<set>.cpp). L
// supplies
//
//   V, W                      the vector of W doubles
//   set1, load, store, sqrt   the obvious
//   mulAdd, mulSub            a*b + c, a*b - c (fused where the set has it)
//   anyBeyond(x, limit)       some lane has |x| > limit or is NaN
//   oneWhereZero(b)           b, or 1 in the lanes where b == 0
//   sincos(theta, s, c)       sin and cos within about 1 ulp
//
// and V carries + - * / (GCC and Clang vector operators).
//
// Spins go in blocks of W in spin order; a last block with fewer spins is
// padded with quiet lanes (zero field, no decay, M = 0) whose results are
// dropped. Every lane of a block shares the step's RF and gradients, so a step
// with the RF off is known to be a precession about z in all lanes at once.
//
// Nothing here may call an inline function or template that code built for
// another instruction set also uses (see ensemble_blocks.h): only the lane
// type, these templates and libm.

#include <cfloat>
#include <cmath>
#include <limits>

#include "core/constants.h"
#include "core/simd/ensemble_blocks.h"
#include "core/simd/lane_sincos.h"

namespace bloch::simd::before {

// Loads `count` values from p into the first lanes and `pad` into the others.
template <class L>
typename L::V loadLanes(const double* p, int count, double pad)
{
    alignas(64) double v[L::W];
    for (int j = 0; j < L::W; ++j)
        v[j] = j < count ? p[j] : pad;
    return L::load(v);
}

template <class L>
void storeLanes(double* p, int count, typename L::V v)
{
    alignas(64) double t[L::W];
    L::store(t, v);
    for (int j = 0; j < count; ++j)
        p[j] = t[j];
}

// |B| per lane as fieldMagnitude (field_sample.h) forms it where the sum of
// squares overflows (components beyond about 1.3e154 Hz): scaled, through
// libm's hypot. Only steps where some lane overflowed come here.
template <class L>
typename L::V scaledMagnitude(typename L::V bx, typename L::V by, typename L::V bz)
{
    alignas(64) double x[L::W], y[L::W], z[L::W];
    L::store(x, bx);
    L::store(y, by);
    L::store(z, bz);
    for (int j = 0; j < L::W; ++j) {
        const double b = std::sqrt(x[j] * x[j] + y[j] * y[j] + z[j] * z[j]);
        x[j] = b <= DBL_MAX ? b : std::hypot(std::hypot(x[j], y[j]), z[j]);
    }
    return L::load(x);
}

// The step angle per lane as stepAngle (field_sample.h) forms it where
// (-2*pi*b)*dt leaves the double range (b beyond about 2.9e307 Hz): dt first.
// Only steps where some lane's angle did come here.
template <class L>
[[gnu::noinline]] typename L::V scaledAngle(typename L::V b, typename L::V dt)
{
    alignas(64) double v[L::W], t[L::W];
    L::store(v, b);
    L::store(t, dt);
    for (int j = 0; j < L::W; ++j) {
        const double theta = -kTwoPi * v[j] * t[j];
        v[j] = std::fabs(theta) <= DBL_MAX ? theta : -kTwoPi * (v[j] * t[j]);
    }
    return L::load(v);
}

// What stays fixed for a block through all steps. Its relaxation factors are
// E1 and E2 where the steps are equal; where they differ, the factors of
// distinct length d stand at relax + d*2*W (W of E1, then W of E2).
template <class L>
struct BlockSpins {
    typename L::V x, y, z, cs, B0, M0, E1, E2;
    const double* relax;
};

// The magnetisation of a block; the imaginary vector only where carried.
template <class L>
struct BlockM {
    typename L::V Mx, My, Mz;
    typename L::V Mix, Miy, Miz;
};

// ---------------------------------------------------------------------------
// Transmit policies: how the lanes see the RF of step k. rfOff(k) holds when
// every lane's transverse field is zero in step k, whatever the gains.

// A real gain per lane (B1 as a scale; 1 for an ideal transmitter).
template <class L>
struct RealGainLanes {
    using V = typename L::V;
    const double* rfx;
    const double* rfy;
    V a;

    bool rfOff(Index k) const { return rfx[k] == 0.0 && rfy[k] == 0.0; }
    void field(Index k, V& bx, V& by) const
    {
        bx = a * L::set1(rfx[k]);
        by = a * L::set1(rfy[k]);
    }
};

// A complex gain a*(c + i*s) per lane: the RF turned by the gain's phase.
template <class L>
struct ComplexGainLanes {
    using V = typename L::V;
    const double* rfx;
    const double* rfy;
    V a, c, s;

    bool rfOff(Index k) const { return rfx[k] == 0.0 && rfy[k] == 0.0; }
    void field(Index k, V& bx, V& by) const
    {
        const V x = L::set1(rfx[k]);
        const V y = L::set1(rfy[k]);
        bx = a * (c * x - s * y);
        by = a * (s * x + c * y);
    }
};

// Several transmit channels: per channel a complex gain per lane, read from
// the block's gains in lane order (a, c, s for channel 0, then channel 1, ...),
// and the channel's RF rows; summed in channel order from zero, as the scalar
// ChannelGainRf does.
template <class L>
struct ChannelGainLanes {
    using V = typename L::V;
    const double* const* rfx;
    const double* const* rfy;
    Index C;
    const double* g;  // 3*C lane vectors

    bool rfOff(Index k) const
    {
        for (Index ch = 0; ch < C; ++ch)
            if (rfx[ch][k] != 0.0 || rfy[ch][k] != 0.0)
                return false;
        return true;
    }
    void field(Index k, V& bx, V& by) const
    {
        bx = L::set1(0.0);
        by = L::set1(0.0);
        for (Index ch = 0; ch < C; ++ch) {
            const double* gc = g + 3 * ch * L::W;
            const V a = L::load(gc);
            const V c = L::load(gc + L::W);
            const V s = L::load(gc + 2 * L::W);
            const V x = L::set1(rfx[ch][k]);
            const V y = L::set1(rfy[ch][k]);
            bx = bx + a * (c * x - s * y);
            by = by + a * (s * x + c * y);
        }
    }
};

// ---------------------------------------------------------------------------
// The per-step signal of a block: lane contributions added into the rows in
// lane order, so that blocks taken in spin order sum as a loop over spins does.
template <class L, bool Imag>
struct BlockSignal {
    double* re;
    double* im;
    int count;
    alignas(64) double w[L::W];
    unsigned char carried[L::W];

    // The products w*M in lanes (each rounds as its scalar twin does), their
    // sums lane by lane in spin order.
    void add(Index k, const BlockM<L>& m) const
    {
        const typename L::V weight = L::load(w);
        alignas(64) double wx[L::W], wy[L::W], wix[L::W], wiy[L::W];
        L::store(wx, weight * m.Mx);
        L::store(wy, weight * m.My);
        if (Imag) {
            L::store(wix, weight * m.Mix);
            L::store(wiy, weight * m.Miy);
        }
        double sr = re[k];
        double si = im[k];
        for (int j = 0; j < count; ++j) {
            sr += wx[j];
            si += wy[j];
            if (Imag && carried[j]) {
                sr -= wiy[j];
                si += wix[j];
            }
        }
        re[k] = sr;
        im[k] = si;
    }
};

// ---------------------------------------------------------------------------
// The step of one block.
//
// A step that turns no lane by more than 90 degrees takes the half-angle form:
// with the vector x = pi*dt*B (|x| = x, half the step's angle) the step is the
// unit quaternion (cos x, -(sin x / x)*x), and cos x and sin(x)/x are even in
// x, so both are polynomials in x^2 = |x|^2: no square root, no division, no
// range reduction, and nothing in it waits for M. For x <= pi/4 the
// polynomials are fdlibm's sin and cos kernels (lane_sincos.h), within 2^-58
// of either. Any larger step (and a field whose square leaves the double
// range, or a NaN) takes the exact form, which is the scalar reference's order
// of operations with the vectorised sincos. A zero field gives cos x = 1 and a
// zero vector part, so M comes back as it went in (but for the sign of a zero).

// x^2 at a quarter turn of x, i.e. a 90 degree step.
constexpr double kHalfAngleLimit = (kPi / 4.0) * (kPi / 4.0);

// cos x and sin(x)/x by powers of x^2, from 1 on.
constexpr int kCosTerms = 8;
constexpr int kSincTerms = 7;
namespace half_angle {
using namespace sincos_constants;
constexpr double kCos[kCosTerms] = {1.0, -0.5, K1, K2, K3, K4, K5, K6};
constexpr double kSinc[kSincTerms] = {1.0, S1, S2, S3, S4, S5, S6};
}  // namespace half_angle

// |B|^2 at a 90 degree step of length dt, for a test without x; at most the
// largest double, so that a square that overflows is beyond it.
template <class L>
double quarterTurnSquare(double dt)
{
    const double piDt = kPi * dt;
    return std::fmin(kHalfAngleLimit / (piDt * piDt), std::numeric_limits<double>::max());
}

// What every step of a run shares, broadcast once per run: the step's length
// dt and its b2Limit where all steps are equal (NaN where they differ).
template <class L>
struct StepConstants {
    using V = typename L::V;
    V one, minusTwoPi, dt;
    V pi;
    double b2Limit;            // quarterTurnSquare(dt)
    V cosTerm[kCosTerms];      // of cos x in x^2
    V axisTerm[kSincTerms];    // of -sin(x)/x in x^2

    explicit StepConstants(double dt_)
    {
        one = L::set1(1.0);
        minusTwoPi = L::set1(-kTwoPi);
        dt = L::set1(dt_);
        pi = L::set1(kPi);
        // quarterTurnSquare(dt_) spelled out: through the call, GCC keeps the
        // blocks' decay factors out of registers in the AVX-512 step loop.
        const double piDt = kPi * dt_;
        b2Limit = std::fmin(kHalfAngleLimit / (piDt * piDt), std::numeric_limits<double>::max());
        for (int j = 0; j < kCosTerms; ++j)
            cosTerm[j] = L::set1(half_angle::kCos[j]);
        for (int j = 0; j < kSincTerms; ++j)
            axisTerm[j] = L::set1(-half_angle::kSinc[j]);
    }
};

// How long each step lasts, as the step loop reads it: dt(k, step) in lanes,
// b2Limit(k, step) (quarterTurnSquare of its length) and, through relaxStep,
// each block's relaxation factors for it.
//
// Equal steps: the run's constants and the block's own factors.
template <class L>
struct EqualLengths {
    using V = typename L::V;
    static constexpr bool kEqual = true;

    explicit EqualLengths(const EnsembleBlocks&) {}
    V dt(const StepConstants<L>& k, Index) const { return k.dt; }
    double b2Limit(const StepConstants<L>& k, Index) const { return k.b2Limit; }
};

// Steps of several lengths: each step's length, and the block's factors for
// it, looked up among the few distinct ones by the step's index. The same
// operations on the same numbers as for equal steps, so a run of one length
// comes out as it would there, to the bit.
template <class L>
struct MixedLengths {
    using V = typename L::V;
    static constexpr bool kEqual = false;
    const double* lengths;
    const std::uint32_t* lengthOf;

    explicit MixedLengths(const EnsembleBlocks& job) : lengths(job.lengths), lengthOf(job.lengthOf)
    {
    }
    V dt(const StepConstants<L>&, Index step) const { return L::set1(lengths[lengthOf[step]]); }
    double b2Limit(const StepConstants<L>&, Index step) const
    {
        return quarterTurnSquare<L>(lengths[lengthOf[step]]);
    }
    void factors(const BlockSpins<L>& p, Index step, V& E1, V& E2) const
    {
        const double* e = p.relax + Index(lengthOf[step]) * (2 * L::W);
        E1 = L::load(e);
        E2 = L::load(e + L::W);
    }
};

template <class L, int Terms>
typename L::V evenSeries(const typename L::V (&term)[Terms], typename L::V x2)
{
    typename L::V sum = term[Terms - 1];
    for (int j = Terms - 2; j >= 0; --j)
        sum = L::mulAdd(sum, x2, term[j]);
    return sum;
}

// A block as the step loop carries it: the spins, their magnetisation and how
// they see the RF.
template <class L, class Tx>
struct Lane {
    BlockSpins<L> p;
    BlockM<L> m;
    Tx tx;
};

// The unit quaternion (w, u) of a step, with u2 = 2*u.
template <class L>
struct HalfAngle {
    typename L::V w, ux, uy, uz, u2x, u2y, u2z;
};

// M turned by the quaternion: M + 2*w*(u x M) + 2*u x (u x M), as
// t = (2*u) x M and M + w*t + u x t (the doublings are additions, which
// leave the multiply units free).
template <class L>
inline __attribute__((always_inline)) void quaternionTurn(const HalfAngle<L>& q, typename L::V& X,
                                                          typename L::V& Y, typename L::V& Z)
{
    using V = typename L::V;
    const V tx = L::mulSub(q.u2y, Z, q.u2z * Y);
    const V ty = L::mulSub(q.u2z, X, q.u2x * Z);
    const V tz = L::mulSub(q.u2x, Y, q.u2y * X);
    const V vx = L::mulSub(q.uy, tz, q.uz * ty);
    const V vy = L::mulSub(q.uz, tx, q.ux * tz);
    const V vz = L::mulSub(q.ux, ty, q.uy * tx);
    X = L::mulAdd(q.w, tx, X + vx);
    Y = L::mulAdd(q.w, ty, Y + vy);
    Z = L::mulAdd(q.w, tz, Z + vz);
}

// The angle -2*pi*b*dt of the exact form, b = |B| (or bz for a precession).
template <class L>
inline __attribute__((always_inline)) typename L::V exactAngle(const StepConstants<L>& k,
                                                              typename L::V dt, typename L::V b)
{
    const typename L::V theta = (k.minusTwoPi * b) * dt;
    if (L::anyBeyond(theta, DBL_MAX))
        return scaledAngle<L>(b, dt);
    return theta;
}

// The exact form: the scalar step's operations in its order, sincos in lanes.
template <class L, bool Imag>
inline __attribute__((always_inline)) void exactTurn(const StepConstants<L>& k, typename L::V dt,
                                                     bool rfOff, BlockM<L>& m, typename L::V bx,
                                                     typename L::V by, typename L::V bz,
                                                     typename L::V b2)
{
    using V = typename L::V;
    if (rfOff) {
        // Precession about z. With bx = by = 0 the general step has
        // b = sqrt(bz*bz) = |bz| exactly and n = (0, 0, sign bz), so
        // sin(theta)*nz is sin(-2*pi*bz*dt) and the general formulas
        // reduce, bit for bit, to these (but for the sign of a zero, and
        // for |bz| beyond 1e154 Hz or below 1e-154 Hz, where bz*bz leaves
        // the double range). bz = 0 gives c = 1, s = 0 and M unchanged.
        V s, c;
        laneSincos<L>(exactAngle<L>(k, dt, bz), s, c);
        const V omc = k.one - c;
        const auto turn = [&](V& X, V& Y, V& Z) __attribute__((always_inline)) {
            const V x = X, y = Y;
            X = c * x - s * y;
            Y = s * x + c * y;
            Z = c * Z + omc * Z;
        };
        turn(m.Mx, m.My, m.Mz);
        if (Imag)
            turn(m.Mix, m.Miy, m.Miz);
        return;
    }
    V mag = L::sqrt(b2);
    if (L::anyBeyond(mag, DBL_MAX))
        mag = scaledMagnitude<L>(bx, by, bz);
    // Zero-field rule per lane: divisor 1 gives n = 0 and theta = 0.
    const V d = L::oneWhereZero(mag);
    const V nx = bx / d;
    const V ny = by / d;
    const V nz = bz / d;
    V s, c;
    laneSincos<L>(exactAngle<L>(k, dt, mag), s, c);
    const V omc = k.one - c;
    const auto turn = [&](V& X, V& Y, V& Z) __attribute__((always_inline)) {
        const V x = X, y = Y, z = Z;
        const V q = omc * ((nx * x + ny * y) + nz * z);
        X = (s * (ny * z - nz * y) + c * x) + q * nx;
        Y = (s * (nz * x - nx * z) + c * y) + q * ny;
        Z = (s * (nx * y - ny * x) + c * z) + q * nz;
    };
    turn(m.Mx, m.My, m.Mz);
    if (Imag)
        turn(m.Mix, m.Miy, m.Miz);
}

// The same out of line, for loops where large steps are rare: called with a
// copy of M, so that the block's own M never needs an address and stays in
// registers there.
template <class L, bool Imag>
[[gnu::noinline]] void exactTurnApart(const StepConstants<L>& k, typename L::V dt, bool rfOff,
                                      BlockM<L>& m, typename L::V bx, typename L::V by,
                                      typename L::V bz, typename L::V b2)
{
    exactTurn<L, Imag>(k, dt, rfOff, m, bx, by, bz, b2);
}

// The field of step `step` for one block.
template <class L, class Tx>
inline __attribute__((always_inline)) void blockField(const EnsembleBlocks& job, Index step,
                                                      const Lane<L, Tx>& b, typename L::V& bx,
                                                      typename L::V& by, typename L::V& bz)
{
    const BlockSpins<L>& p = b.p;
    bz = (((p.cs + p.x * L::set1(job.Gx[step])) + p.y * L::set1(job.Gy[step])) +
          p.z * L::set1(job.Gz[step])) +
         p.B0;
    b.tx.field(step, bx, by);
}

// |B|^2 as the scalar step forms it.
template <class L>
inline __attribute__((always_inline)) typename L::V fieldSquare(typename L::V bx,
                                                                typename L::V by,
                                                                typename L::V bz)
{
    return (bx * bx + by * by) + bz * bz;
}

// x = pi*(B*dt) and x^2 = |x|^2 of a step. Rounded afresh in every step: a
// product of the constants pi*dt rounded once would bias every step's angle
// (and the quaternion's norm) the same way, and over thousands of large steps
// that bias would add up.
template <class L>
struct HalfAngleVector {
    typename L::V xx, xy, xz, x2;
};

template <class L>
inline __attribute__((always_inline)) HalfAngleVector<L> halfAngleVector(
    const StepConstants<L>& k, typename L::V dt, typename L::V bx, typename L::V by,
    typename L::V bz)
{
    HalfAngleVector<L> x;
    x.xx = (bx * dt) * k.pi;
    x.xy = (by * dt) * k.pi;
    x.xz = (bz * dt) * k.pi;
    x.x2 = L::mulAdd(x.xz, x.xz, L::mulAdd(x.xy, x.xy, x.xx * x.xx));
    return x;
}

// M (and the imaginary vector) turned by the quaternion (w, u).
template <class L, bool Imag>
inline __attribute__((always_inline)) void halfAngleTurn(BlockM<L>& m, typename L::V w,
                                                         typename L::V ux, typename L::V uy,
                                                         typename L::V uz)
{
    HalfAngle<L> q;
    q.w = w;
    q.ux = ux;
    q.uy = uy;
    q.uz = uz;
    q.u2x = ux + ux;
    q.u2y = uy + uy;
    q.u2z = uz + uz;
    quaternionTurn<L>(q, m.Mx, m.My, m.Mz);
    if (Imag)
        quaternionTurn<L>(q, m.Mix, m.Miy, m.Miz);
}

template <class L, bool Imag>
inline __attribute__((always_inline)) void relaxLanes(const BlockSpins<L>& p, typename L::V E1,
                                                      typename L::V E2, BlockM<L>& m)
{
    m.Mx = m.Mx * E2;
    m.My = m.My * E2;
    m.Mz = (m.Mz - p.M0) * E1 + p.M0;
    if (Imag) {
        m.Mix = m.Mix * E2;
        m.Miy = m.Miy * E2;
        m.Miz = (m.Miz - p.M0) * E1 + p.M0;
    }
}

// The relaxation of step `step` for one block: with its own E1 and E2 for
// equal steps, with those of the step's length otherwise.
template <class L, class Len, bool Imag>
inline __attribute__((always_inline)) void relaxStep(const Len& len, Index step,
                                                     const BlockSpins<L>& p, BlockM<L>& m)
{
    if constexpr (Len::kEqual) {
        relaxLanes<L, Imag>(p, p.E1, p.E2, m);
    } else {
        typename L::V E1, E2;
        len.factors(p, step, E1, E2);
        relaxLanes<L, Imag>(p, E1, E2, m);
    }
}

// Steps are taken in passes of kPassSteps. Where steps are small, first each
// block's half-angle quaternions for the whole pass (nothing in them depends
// on M, so they pipeline freely), then the turns of all blocks together,
// which form the chains that depend on M. Where the last pass was mostly
// large steps, the next takes each block step by step instead, each step in
// the form it needs: the exact form then costs what it costs alone.
constexpr int kPassSteps = 32;
static_assert(kPassSteps <= 64, "one bit per step of a pass");

template <class L>
struct PassQuaternions {
    typename L::V w[kPassSteps], ux[kPassSteps], uy[kPassSteps], uz[kPassSteps];
    unsigned long long exact = 0;  // bit j: step j of the pass takes the exact form
};

template <class L, class Tx, class Len>
void passQuaternions(const EnsembleBlocks& job, const StepConstants<L>& k, const Len& len,
                     const Lane<L, Tx>& b, Index s0, int steps, PassQuaternions<L>& q)
{
    using V = typename L::V;
    unsigned long long exact = 0;
    for (int j = 0; j < steps; ++j) {
        V bx, by, bz;
        blockField<L, Tx>(job, s0 + j, b, bx, by, bz);
        const HalfAngleVector<L> x = halfAngleVector<L>(k, len.dt(k, s0 + j), bx, by, bz);
        if (L::anyBeyond(x.x2, kHalfAngleLimit)) {
            exact |= 1ULL << j;  // turned in full later; no quaternion needed
            continue;
        }
        const V a = evenSeries<L>(k.axisTerm, x.x2);
        q.w[j] = evenSeries<L>(k.cosTerm, x.x2);
        q.ux[j] = a * x.xx;
        q.uy[j] = a * x.xy;
        q.uz[j] = a * x.xz;
    }
    q.exact = exact;
}

// Step j of a pass for one block, from its quaternions: the turn (half-angle
// or exact), then the relaxation.
template <class L, class Tx, class Len, bool Imag>
inline __attribute__((always_inline)) void turnAndRelax(const EnsembleBlocks& job,
                                                        const StepConstants<L>& k, const Len& len,
                                                        Index s0, int j,
                                                        const PassQuaternions<L>& pass,
                                                        Lane<L, Tx>& b)
{
    using V = typename L::V;
    if (!((pass.exact >> j) & 1)) {
        halfAngleTurn<L, Imag>(b.m, pass.w[j], pass.ux[j], pass.uy[j], pass.uz[j]);
    } else {
        V bx, by, bz;
        blockField<L, Tx>(job, s0 + j, b, bx, by, bz);
        BlockM<L> m = b.m;
        exactTurnApart<L, Imag>(k, len.dt(k, s0 + j), b.tx.rfOff(s0 + j), m, bx, by, bz,
                                fieldSquare<L>(bx, by, bz));
        b.m = m;
    }
    relaxStep<L, Len, Imag>(len, s0 + j, b.p, b.m);
}

// Step `step` for one block on its own: field, turn, relaxation. True where
// it took the exact form.
template <class L, class Tx, class Len, bool Imag>
inline __attribute__((always_inline)) bool stepAlone(const EnsembleBlocks& job,
                                                     const StepConstants<L>& k, const Len& len,
                                                     Index step, Lane<L, Tx>& b)
{
    using V = typename L::V;
    V bx, by, bz;
    blockField<L, Tx>(job, step, b, bx, by, bz);
    const V dt = len.dt(k, step);
    // Decided on |B|^2 itself, which the exact form needs anyway, so that a
    // large step costs no more than it would alone.
    const V b2 = fieldSquare<L>(bx, by, bz);
    const bool exact = L::anyBeyond(b2, len.b2Limit(k, step));
    if (!exact) {
        const HalfAngleVector<L> x = halfAngleVector<L>(k, dt, bx, by, bz);
        const V a = evenSeries<L>(k.axisTerm, x.x2);
        halfAngleTurn<L, Imag>(b.m, evenSeries<L>(k.cosTerm, x.x2), a * x.xx, a * x.xy,
                               a * x.xz);
    } else {
        exactTurn<L, Imag>(k, dt, b.tx.rfOff(step), b.m, bx, by, bz, b2);
    }
    relaxStep<L, Len, Imag>(len, step, b.p, b.m);
    return exact;
}

// Steps s0 .. s0+steps-1 of one block, step by step; the number that took
// the exact form. Out of line and small, as the step loop of a lone block
// compiles best.
template <class L, class Tx, class Len, bool Imag, bool Record>
[[gnu::noinline]] int passAlone(const EnsembleBlocks& job, const StepConstants<L>& k,
                                const Len& len, Index s0, int steps, Lane<L, Tx>& lane,
                                const BlockSignal<L, Imag>* signal)
{
    const bool recordBefore = Record && job.signal->at == SignalAt::BeforeStep;
    const bool recordAfter = Record && job.signal->at == SignalAt::AfterStep;
    Lane<L, Tx> b = lane;  // in registers for the pass
    int exact = 0;
    for (int j = 0; j < steps; ++j) {
        if (recordBefore)
            signal->add(s0 + j, b.m);
        exact += stepAlone<L, Tx, Len, Imag>(job, k, len, s0 + j, b);
        if (recordAfter)
            signal->add(s0 + j, b.m);
    }
    lane.m = b.m;
    return exact;
}

// ---------------------------------------------------------------------------
// The step loop of G (1 to kBlocksAtOnce) blocks at once. Each block's turns
// form one chain of dependent operations; carrying independent blocks through
// the same loop lets the CPU overlap their chains. They are separate named
// locals, not an array, so that the compiler keeps them in registers.

template <class L, class Tx, class Len, bool Imag, bool Record, int G>
void stepGroup(const EnsembleBlocks& job, Lane<L, Tx>* group,
               const BlockSignal<L, Imag>* signals)
{
    static_assert(G >= 1 && G <= kBlocksAtOnce, "blocks at once");
    const StepConstants<L> k(job.dt);
    const Len len(job);
    Lane<L, Tx> b0 = group[0];
    Lane<L, Tx> b1 = group[G > 1 ? 1 : 0];
    Lane<L, Tx> b2 = group[G > 2 ? 2 : 0];
    PassQuaternions<L> q0, q1, q2;
    // Every block in spin order, so that the signal sums over spins in order.
    const auto each = [&](auto&& f) {
        f(b0, q0, signals + 0);
        if constexpr (G > 1)
            f(b1, q1, signals + 1);
        if constexpr (G > 2)
            f(b2, q2, signals + 2);
    };
    const bool recordBefore = Record && job.signal->at == SignalAt::BeforeStep;
    const bool recordAfter = Record && job.signal->at == SignalAt::AfterStep;
    const auto record = [&](bool when, Index step) {
        if (when)
            each([&](Lane<L, Tx>& b, PassQuaternions<L>&, const BlockSignal<L, Imag>* s) {
                s->add(step, b.m);
            });
    };

    int exactSteps = 0;  // block-steps of the last pass that took the exact form
    for (Index s0 = 0; s0 < job.N; s0 += kPassSteps) {
        const int steps = job.N - s0 < kPassSteps ? int(job.N - s0) : kPassSteps;
        if (2 * exactSteps > G * steps) {
            // One block after the other through the pass: three exact forms
            // at once run out of registers. Each signal value still takes
            // the blocks in spin order.
            exactSteps = 0;
            each([&](Lane<L, Tx>& b, PassQuaternions<L>&, const BlockSignal<L, Imag>* s) {
                exactSteps += passAlone<L, Tx, Len, Imag, Record>(job, k, len, s0, steps, b, s);
            });
            continue;
        }
        exactSteps = 0;
        each([&](const Lane<L, Tx>& b, PassQuaternions<L>& q, const BlockSignal<L, Imag>*) {
            passQuaternions<L, Tx, Len>(job, k, len, b, s0, steps, q);
            exactSteps += __builtin_popcountll(q.exact);
        });
        for (int j = 0; j < steps; ++j) {
            record(recordBefore, s0 + j);
            each([&](Lane<L, Tx>& b, PassQuaternions<L>& q, const BlockSignal<L, Imag>*) {
                turnAndRelax<L, Tx, Len, Imag>(job, k, len, s0, j, q, b);
            });
            record(recordAfter, s0 + j);
        }
    }
    group[0].m = b0.m;
    if constexpr (G > 1)
        group[1].m = b1.m;
    if constexpr (G > 2)
        group[2].m = b2.m;
}

// ---------------------------------------------------------------------------
// Groups of blocks: loading, choosing how they see the RF, storing.

// One block of `count` (1 to W) spins from spin i0 on, as loaded.
template <class L>
struct LoadedBlock {
    Index i0 = 0;
    int count = 0;
    bool imag = false;  // some lane carries an imaginary vector
    BlockSpins<L> p;
    BlockM<L> m;
};

template <class L>
void loadBlock(const EnsembleBlocks& job, Index i0, int count, LoadedBlock<L>& b)
{
    b.i0 = i0;
    b.count = count;
    b.p.x = loadLanes<L>(job.x + i0, count, 0.0);
    b.p.y = loadLanes<L>(job.y + i0, count, 0.0);
    b.p.z = loadLanes<L>(job.z + i0, count, 0.0);
    b.p.cs = loadLanes<L>(job.cs + i0, count, 0.0);
    b.p.B0 = loadLanes<L>(job.B0 + i0, count, 0.0);
    b.p.M0 = loadLanes<L>(job.M0 + i0, count, 0.0);
    b.p.relax = nullptr;
    if (job.lengthOf) {
        // Steps of several lengths: the factors come per length from the
        // job's table, formed once per spin and length.
        b.p.relax = job.relax + (i0 / L::W) * job.D * (2 * L::W);
        b.p.E1 = b.p.E2 = L::set1(1.0);
    } else {
        alignas(64) double E1[L::W], E2[L::W];
        for (int j = 0; j < L::W; ++j) {
            // makeRelaxFactors spelled out: that inline is shared with baseline
            // code and must not be compiled here.
            E1[j] = j < count ? std::exp(-(job.dt / job.T1[i0 + j])) : 1.0;
            E2[j] = j < count ? std::exp(-(job.dt / job.T2[i0 + j])) : 1.0;
        }
        b.p.E1 = L::load(E1);
        b.p.E2 = L::load(E2);
    }

    b.m.Mx = loadLanes<L>(job.Mx + i0, count, 0.0);
    b.m.My = loadLanes<L>(job.My + i0, count, 0.0);
    b.m.Mz = loadLanes<L>(job.Mz + i0, count, 0.0);
    // The imaginary vector goes through the block when any lane carries one;
    // the other lanes carry zeros and drop them.
    const double* const Mi[3] = {job.Mix, job.Miy, job.Miz};
    alignas(64) double mi[3][L::W] = {};
    b.imag = false;
    for (int j = 0; j < count && job.complexM; ++j) {
        if (!job.complexM[i0 + j])
            continue;
        b.imag = true;
        for (int e = 0; e < 3; ++e)
            mi[e][j] = Mi[e][i0 + j];
    }
    b.m.Mix = L::load(mi[0]);
    b.m.Miy = L::load(mi[1]);
    b.m.Miz = L::load(mi[2]);
}

template <class L>
void storeBlock(const EnsembleBlocks& job, const LoadedBlock<L>& b)
{
    storeLanes<L>(job.Mx + b.i0, b.count, b.m.Mx);
    storeLanes<L>(job.My + b.i0, b.count, b.m.My);
    storeLanes<L>(job.Mz + b.i0, b.count, b.m.Mz);
    if (!b.imag)
        return;
    double* const Mi[3] = {job.Mix, job.Miy, job.Miz};
    alignas(64) double mi[3][L::W];
    L::store(mi[0], b.m.Mix);
    L::store(mi[1], b.m.Miy);
    L::store(mi[2], b.m.Miz);
    for (int j = 0; j < b.count; ++j)
        if (job.complexM[b.i0 + j])
            for (int e = 0; e < 3; ++e)
                Mi[e][b.i0 + j] = mi[e][j];
}

// Each block's signal weights, in lane order.
template <class L, bool Imag>
BlockSignal<L, Imag> blockSignal(const EnsembleBlocks& job, const LoadedBlock<L>& b)
{
    BlockSignal<L, Imag> signal{job.signal->re, job.signal->im, b.count, {}, {}};
    for (int j = 0; j < L::W; ++j) {
        const bool real = j < b.count;
        signal.w[j] = real && job.signal->weight ? job.signal->weight[b.i0 + j] : 1.0;
        signal.carried[j] = real && job.complexM ? job.complexM[b.i0 + j] : 0;
    }
    return signal;
}

template <class L, class Tx, class Len, bool Imag, bool Record>
void stepGroupOf(const EnsembleBlocks& job, Lane<L, Tx>* group,
                 const BlockSignal<L, Imag>* signals, int G)
{
    switch (G) {
    case 1: stepGroup<L, Tx, Len, Imag, Record, 1>(job, group, signals); break;
    case 2: stepGroup<L, Tx, Len, Imag, Record, 2>(job, group, signals); break;
    default: stepGroup<L, Tx, Len, Imag, Record, 3>(job, group, signals); break;
    }
}

template <class L, class Tx, bool Imag, bool Record>
void runGroupAs(const EnsembleBlocks& job, LoadedBlock<L>* blocks, const Tx* tx, int G)
{
    Lane<L, Tx> group[kBlocksAtOnce];
    BlockSignal<L, Imag> signals[kBlocksAtOnce] = {};
    for (int g = 0; g < G; ++g) {
        group[g] = {blocks[g].p, blocks[g].m, tx[g]};
        if (Record)
            signals[g] = blockSignal<L, Imag>(job, blocks[g]);
    }
    if (job.lengthOf)
        stepGroupOf<L, Tx, MixedLengths<L>, Imag, Record>(job, group, signals, G);
    else
        stepGroupOf<L, Tx, EqualLengths<L>, Imag, Record>(job, group, signals, G);
    for (int g = 0; g < G; ++g)
        blocks[g].m = group[g].m;
}

template <class L, class Tx>
void runGroupWith(const EnsembleBlocks& job, LoadedBlock<L>* blocks, const Tx* tx, int G)
{
    bool imag = false;
    for (int g = 0; g < G; ++g)
        imag = imag || blocks[g].imag;
    if (imag) {
        if (job.signal)
            runGroupAs<L, Tx, true, true>(job, blocks, tx, G);
        else
            runGroupAs<L, Tx, true, false>(job, blocks, tx, G);
    } else {
        if (job.signal)
            runGroupAs<L, Tx, false, true>(job, blocks, tx, G);
        else
            runGroupAs<L, Tx, false, false>(job, blocks, tx, G);
    }
}

// Whether any of a block's gains has a phase.
template <class L>
bool anyTurned(const LaneGains& g, Index i0, int count)
{
    if (!g.c)
        return false;
    for (int j = 0; j < count; ++j)
        if (g.c[i0 + j] != 1.0 || g.s[i0 + j] != 0.0)
            return true;
    return false;
}

// How a group sees the RF. One transmit channel: the gains turn the RF when
// any lane of the group has a phase; otherwise the cheaper real form gives the
// same field. Padding lanes get gain 0, hence a zero field.
template <class L>
void runGroup(const EnsembleBlocks& job, LoadedBlock<L>* blocks, int G)
{
    if (const ChannelRows* ch = job.channels) {
        // Several channels: each block's gains into lane order in its own
        // part of laneGains, padding lanes with gain 0 (a zero field).
        ChannelGainLanes<L> tx[kBlocksAtOnce];
        for (int b = 0; b < G; ++b) {
            double* g = ch->laneGains + b * 3 * ch->C * L::W;
            tx[b] = {ch->rfx, ch->rfy, ch->C, g};
            const Index i0 = blocks[b].i0;
            for (Index c = 0; c < ch->C; ++c, g += 3 * L::W) {
                const Index at = c * job.n + i0;
                for (int j = 0; j < L::W; ++j) {
                    const bool real = j < blocks[b].count;
                    g[j] = real ? job.gain.a[at + j] : 0.0;
                    g[L::W + j] = real ? job.gain.c[at + j] : 1.0;
                    g[2 * L::W + j] = real ? job.gain.s[at + j] : 0.0;
                }
            }
        }
        runGroupWith<L>(job, blocks, tx, G);
        return;
    }
    bool turned = false;
    for (int b = 0; b < G; ++b)
        turned = turned || anyTurned<L>(job.gain, blocks[b].i0, blocks[b].count);
    alignas(64) double a[kBlocksAtOnce][L::W];
    for (int b = 0; b < G; ++b)
        for (int j = 0; j < L::W; ++j)
            a[b][j] = j < blocks[b].count
                          ? (job.gain.a ? job.gain.a[blocks[b].i0 + j] : 1.0)
                          : 0.0;
    if (turned) {
        ComplexGainLanes<L> tx[kBlocksAtOnce];
        for (int b = 0; b < G; ++b)
            tx[b] = {job.rfx, job.rfy, L::load(a[b]),
                     loadLanes<L>(job.gain.c + blocks[b].i0, blocks[b].count, 1.0),
                     loadLanes<L>(job.gain.s + blocks[b].i0, blocks[b].count, 0.0)};
        runGroupWith<L>(job, blocks, tx, G);
    } else {
        RealGainLanes<L> tx[kBlocksAtOnce];
        for (int b = 0; b < G; ++b)
            tx[b] = {job.rfx, job.rfy, L::load(a[b])};
        runGroupWith<L>(job, blocks, tx, G);
    }
}

// Every spin through the pulse, W at a time and kBlocksAtOnce blocks at once;
// with N = 0 nothing changes.
template <class L>
void runBlocks(const EnsembleBlocks& job)
{
    if (job.N == 0)
        return;
    const Index perGroup = Index(L::W) * kBlocksAtOnce;
    for (Index i0 = 0; i0 < job.n; i0 += perGroup) {
        LoadedBlock<L> blocks[kBlocksAtOnce];
        int G = 0;
        for (Index b0 = i0; b0 < job.n && G < kBlocksAtOnce; b0 += L::W, ++G) {
            const Index left = job.n - b0;
            loadBlock<L>(job, b0, left < Index(L::W) ? int(left) : L::W, blocks[G]);
        }
        runGroup<L>(job, blocks, G);
        for (int g = 0; g < G; ++g)
            storeBlock<L>(job, blocks[g]);
    }
}

}  // namespace bloch::simd::before
