#pragma once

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
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "../constants.h"
#include "ensemble_blocks.h"
#include "half_angle_series.h"
#include "lane_exp.h"
#include "lane_sincos.h"

namespace bloch::simd {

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
[[gnu::noinline]] typename L::V scaledAngle(typename L::V b, double dt)
{
    alignas(64) double v[L::W];
    L::store(v, b);
    for (int j = 0; j < L::W; ++j) {
        const double theta = -kTwoPi * v[j] * dt;
        v[j] = std::fabs(theta) <= DBL_MAX ? theta : -kTwoPi * (v[j] * dt);
    }
    return L::load(v);
}

// What stays fixed for a block through all steps. Its relaxation factors are
// E1 and E2 where the steps are equal; where lengths repeat
// (EnsembleBlocks::offsetsInTable), the factors of distinct length d stand at
// relax + d*3*W (W of E1, W of E2, then W of the offsets' share of the
// half-angle vector, pi*(cs*dt) + pi*(B0*dt)); where they repeat little, the
// lanes form each step's factors from T1 and T2 (Inf past the last spin).
// Where the steps are equal, xoff holds the offsets' share.
template <class L>
struct BlockSpins {
    typename L::V x, y, z, cs, B0, M0, E1, E2;
    typename L::V xoff;
    typename L::V T1, T2;
    double shortestT;  // the least T1 or T2 of the block's spins
    const double* relax;
};

// Steps are taken in passes of kPassSteps (see PassTurns).
constexpr int kPassSteps = 32;
static_assert(kPassSteps <= 64, "one bit per step of a pass");

// What every lane shares of the half-angle vectors of a pass's steps: the
// gradients and the RF scaled as the lanes scale their own fields, pi*(G*dt)
// and pi*(rf*dt) with the step's dt, formed once per pass for all blocks.
struct PassRows {
    double gx[kPassSteps], gy[kPassSteps], gz[kPassSteps];
    double rx[kPassSteps], ry[kPassSteps];
    // Where each step's length stands in a block's table (BlockSpins::relax),
    // looked up once per pass for every block; 0 where the steps are equal.
    Index at[kPassSteps];
    double dt[kPassSteps];  // each step's length
    // Bit j: step j has the RF off in every lane; step j repeats the step
    // before it (its gradients, RF and length the same to the bit), so that
    // each block's rotation of that step is the one before (PassTurns).
    unsigned long long rfOff = 0, repeat = 0;
};

// a and b the same to the bit (a zero's sign and a NaN's payload included):
// what makes a step's rotation the one before.
template <class L>
bool sameBits(double a, double b)
{
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// The magnetisation of a block; the imaginary vector only where carried.
template <class L>
struct BlockM {
    typename L::V Mx, My, Mz;
    typename L::V Mix, Miy, Miz;
};

// ---------------------------------------------------------------------------
// Transmit policies: how the lanes see the RF of step k.

// A real gain per lane (B1 as a scale; 1 for an ideal transmitter).
template <class L>
struct RealGainLanes {
    using V = typename L::V;
    const double* rfx;
    const double* rfy;
    V a;

    void field(Index k, V& bx, V& by) const
    {
        bx = a * L::set1(rfx[k]);
        by = a * L::set1(rfy[k]);
    }
    // The transverse part of the half-angle vector of step j of a pass.
    void halfAngle(const PassRows& r, int j, Index, V, V, V& xx, V& xy) const
    {
        xx = a * L::set1(r.rx[j]);
        xy = a * L::set1(r.ry[j]);
    }
};

// A complex gain a*(c + i*s) per lane: the RF turned by the gain's phase.
template <class L>
struct ComplexGainLanes {
    using V = typename L::V;
    const double* rfx;
    const double* rfy;
    V a, c, s;

    void field(Index k, V& bx, V& by) const
    {
        const V x = L::set1(rfx[k]);
        const V y = L::set1(rfy[k]);
        bx = a * (c * x - s * y);
        by = a * (s * x + c * y);
    }
    void halfAngle(const PassRows& r, int j, Index, V, V, V& xx, V& xy) const
    {
        const V x = L::set1(r.rx[j]);
        const V y = L::set1(r.ry[j]);
        xx = a * (c * x - s * y);
        xy = a * (s * x + c * y);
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
    // The channels' sum scaled as a whole: the rows of every channel would
    // not fit a pass's stack.
    void halfAngle(const PassRows&, int, Index k, V dt, V pi, V& xx, V& xy) const
    {
        V bx, by;
        field(k, bx, by);
        xx = (bx * dt) * pi;
        xy = (by * dt) * pi;
    }
};

// ---------------------------------------------------------------------------
// The per-step signal of a block: its lanes' terms w*(u + i*v), with
// u + i*v = (Mx - Miy) + i*(My + Mix) (the imaginary vector's terms only
// where carried), kept per step of the pass (two stores, nothing that waits
// on the step before); once the pass is through, passDone adds the group's
// blocks lane by lane in block order and each step's lanes along a fixed
// tree (laneSum) into the row. The order is fixed by the group of blocks, so
// the rows are the same to the bit whichever thread carries the spins.
template <class L, bool Imag>
struct BlockSignal {
    static constexpr bool kRecord = true;
    double* re;
    double* im;
    alignas(64) double w[L::W];        // the weight; 0 in padding lanes
    alignas(64) double carried[L::W];  // 1 where the lane carries Mi, else 0
    double* u;  // kPassSteps*W: step (k mod kPassSteps), lane by lane
    double* v;

    void add(Index k, BlockM<L> m) const
    {
        using V = typename L::V;
        const V weight = L::load(w);
        V x = weight * m.Mx, y = weight * m.My;
        if (Imag) {
            const V c = L::load(carried);
            x = x - c * (weight * m.Miy);
            y = y + c * (weight * m.Mix);
        }
        const Index at = (k % kPassSteps) * L::W;
        L::store(u + at, x);
        L::store(v + at, y);
    }
};

// The lanes of t summed pairwise, lane j with lane j + W/2 first.
template <class L>
inline __attribute__((always_inline)) double laneSum(double* t)
{
    for (int h = L::W / 2; h >= 1; h /= 2)
        for (int j = 0; j < h; ++j)
            t[j] = t[j] + t[j + h];
    return t[0];
}

// The blocks' terms of the pass's steps s0 .. s0+steps-1 into the rows.
template <class L, bool Imag>
[[gnu::noinline]] void flushBlocks(const BlockSignal<L, Imag>* signals, int G, Index s0,
                                   int steps)
{
    using V = typename L::V;
    double* const re = signals[0].re;
    double* const im = signals[0].im;
    for (int t = 0; t < steps; ++t) {
        const Index at = ((s0 + Index(t)) % kPassSteps) * L::W;
        V x = L::load(signals[0].u + at), y = L::load(signals[0].v + at);
        for (int b = 1; b < G; ++b) {
            x = x + L::load(signals[b].u + at);
            y = y + L::load(signals[b].v + at);
        }
        alignas(64) double tx[L::W], ty[L::W];
        L::store(tx, x);
        L::store(ty, y);
        re[s0 + t] += laneSum<L>(tx);
        im[s0 + t] += laneSum<L>(ty);
    }
}

// No signal: the step loops leave it out at compile time.
template <class L, bool Imag>
struct NoSignal {
    static constexpr bool kRecord = false;
    void add(Index, BlockM<L>) const {}
};

// The signal of a block in C receive coils: per coil c the sum over the
// lanes j of S(c, j)*(u + i*v), u + i*v = (Mx - Miy) + i*(My + Mix)
// (SignalRows). The step loop only keeps each step's u and v of the pass
// (two stores, nothing that holds registers or waits); once the pass is
// through, flushCoils sums them for every step in lanes of W coils at once.
template <class L, bool Imag>
struct CoilSignal {
    static constexpr bool kRecord = true;
    double* re;
    double* im;
    Index C;
    // Per lane vector of coils (v = 0 .. ceil(C/W) - 1), per lane j: W of
    // sre, W of sim, W of -sim, at S + (v*W + j)*3*W.
    const double* S;
    double* u;  // kPassSteps*W: step (k mod kPassSteps), lane by lane
    double* v;
    alignas(64) double carried[L::W];  // 1 where the lane carries Mi, else 0

    void add(Index k, BlockM<L> m) const
    {
        using V = typename L::V;
        V x = m.Mx, y = m.My;
        if (Imag) {
            const V c = L::load(carried);
            x = x - c * m.Miy;
            y = y + c * m.Mix;
        }
        const Index at = (k % kPassSteps) * L::W;
        L::store(u + at, x);
        L::store(v + at, y);
    }
};

// Steps k0 .. k0+KT-1 of the coils' signal of G blocks, one lane vector of
// coils (its sensitivities at offset `coils` into each block's S): the
// blocks' lanes in spin order, each step's terms in u and in v in sums of
// their own, then added into the rows.
template <class L, bool Imag, int KT>
inline __attribute__((always_inline)) void coilSums(const CoilSignal<L, Imag>* signals, int G,
                                                    Index k0, Index c0, Index coils)
{
    using V = typename L::V;
    V reU[KT], reV[KT], imU[KT], imV[KT];
    for (int t = 0; t < KT; ++t)
        reU[t] = reV[t] = imU[t] = imV[t] = L::set1(0.0);
    for (int b = 0; b < G; ++b) {
        const CoilSignal<L, Imag>& sig = signals[b];
        for (int j = 0; j < L::W; ++j) {
            const double* sj = sig.S + coils + Index(j) * 3 * L::W;
            const V a = L::load(sj), bi = L::load(sj + L::W), nb = L::load(sj + 2 * L::W);
            for (int t = 0; t < KT; ++t) {
                const Index at = ((k0 + Index(t)) % kPassSteps) * L::W + Index(j);
                const V x = L::set1(sig.u[at]), y = L::set1(sig.v[at]);
                reU[t] = L::mulAdd(a, x, reU[t]);
                reV[t] = L::mulAdd(nb, y, reV[t]);
                imV[t] = L::mulAdd(a, y, imV[t]);
                imU[t] = L::mulAdd(bi, x, imU[t]);
            }
        }
    }
    const Index C = signals[0].C;
    for (int t = 0; t < KT; ++t) {
        double* const r = signals[0].re + (k0 + Index(t)) * C + c0;
        double* const i = signals[0].im + (k0 + Index(t)) * C + c0;
        const V sumRe = reU[t] + reV[t], sumIm = imV[t] + imU[t];
        if (c0 + L::W <= C) {
            L::store(r, L::load(r) + sumRe);
            L::store(i, L::load(i) + sumIm);
        } else {
            const int left = int(C - c0);
            storeLanes<L>(r, left, loadLanes<L>(r, left, 0.0) + sumRe);
            storeLanes<L>(i, left, loadLanes<L>(i, left, 0.0) + sumIm);
        }
    }
}

// The coils' signal of the pass's steps s0 .. s0+steps-1, four steps at a
// time where the lanes are eight wide (and registers enough), else two (each
// block's sensitivities loaded once for them all).
template <class L, bool Imag>
[[gnu::noinline]] void flushCoils(const CoilSignal<L, Imag>* signals, int G, Index s0, int steps)
{
    const Index C = signals[0].C;
    for (Index c0 = 0, coils = 0; c0 < C; c0 += L::W, coils += 3 * L::W * L::W) {
        int t = 0;
        if constexpr (L::W >= 8)
            for (; t + 4 <= steps; t += 4)
                coilSums<L, Imag, 4>(signals, G, s0 + Index(t), c0, coils);
        for (; t + 2 <= steps; t += 2)
            coilSums<L, Imag, 2>(signals, G, s0 + Index(t), c0, coils);
        if (t < steps)
            coilSums<L, Imag, 1>(signals, G, s0 + Index(t), c0, coils);
    }
}

// What a pass leaves of a signal once it is through: its sums into the rows.
template <class L, bool Imag>
void passDone(const CoilSignal<L, Imag>* signals, int G, Index s0, int steps)
{
    flushCoils<L, Imag>(signals, G, s0, steps);
}

template <class L, bool Imag>
void passDone(const BlockSignal<L, Imag>* signals, int G, Index s0, int steps)
{
    flushBlocks<L, Imag>(signals, G, s0, steps);
}

template <class L, bool Imag>
void passDone(const NoSignal<L, Imag>*, int, Index, int)
{
}

// ---------------------------------------------------------------------------
// The step of one block.
//
// A step that turns no lane by more than 90 degrees takes the half-angle form:
// with the vector x = pi*dt*B (|x| = x, half the step's angle) the step is the
// unit quaternion (cos x, -(sin x / x)*x), and cos x and sin(x)/x are even in
// x, so both are polynomials in x^2 = |x|^2: no square root, no division, no
// range reduction, and nothing in it waits for M. For x <= pi/4 the
// polynomials are fdlibm's sin and cos kernels (lane_sincos.h), within about
// 2^-58 of either; lanes that turn by less take Taylor series of fewer terms,
// within 2^-58 as well (half_angle_series.h). Any larger step (and a field
// whose square leaves the double range, or a NaN) takes the exact form, which
// is the scalar reference's order of operations with the vectorised sincos. A
// zero field gives cos x = 1 and a zero vector part, so M comes back as it
// went in (but for the sign of a zero).

// What every step of a run shares, broadcast once per run: the series of
// each tier (half_angle_series.h), cos x and -sin(x)/x in x^2.
template <class L>
struct StepConstants {
    using V = typename L::V;
    V one, minusTwoPi;
    V pi;
    V cosTerm[half_angle::kCosTerms];
    V axisTerm[half_angle::kSincTerms];
    // The short series is the middle one's first terms.
    V midCos[half_angle::kMidTerms], midAxis[half_angle::kMidTerms];

    StepConstants()
    {
        using namespace half_angle;
        one = L::set1(1.0);
        minusTwoPi = L::set1(-kTwoPi);
        pi = L::set1(kPi);
        for (int j = 0; j < kCosTerms; ++j)
            cosTerm[j] = L::set1(kCos[j]);
        for (int j = 0; j < kSincTerms; ++j)
            axisTerm[j] = L::set1(-kSinc[j]);
        for (int j = 0; j < kMidTerms; ++j) {
            midCos[j] = L::set1(kTaylorCos[j]);
            midAxis[j] = L::set1(-kTaylorSinc[j]);
        }
    }
};

// How long each step lasts, as the step loop reads it: length(k), dt(k) in
// lanes, each block's offsets scaled by pi*dt and its relaxation factors.
//
// Equal steps: one length for the run, broadcast once; the scaled offsets
// formed once per block (loadBlock).
template <class L>
struct EqualLengths {
    using V = typename L::V;
    double dtScalar;
    V lengthV;

    explicit EqualLengths(const EnsembleBlocks& job) : dtScalar(job.dt), lengthV(L::set1(job.dt)) {}
    double length(Index) const { return dtScalar; }
    V dt(Index) const { return lengthV; }
    Index entry(Index) const { return 0; }
    bool sameLength(Index) const { return true; }
    V offsets(const BlockSpins<L>& p, const PassRows&, int, V) const { return p.xoff; }
    void factors(const BlockSpins<L>& p, Index, V& E1, V& E2) const
    {
        E1 = p.E1;
        E2 = p.E2;
    }
};

// Steps of several lengths: each step's length, and the block's factors and
// scaled offsets for it, looked up among the few distinct ones by the step's
// index. The same operations on the same numbers as for equal steps, so a run
// of one length comes out as it would there, to the bit.
template <class L>
struct MixedLengths {
    using V = typename L::V;
    const double* lengths;
    const std::uint32_t* lengthOf;

    explicit MixedLengths(const EnsembleBlocks& job) : lengths(job.lengths), lengthOf(job.lengthOf)
    {
    }
    double length(Index k) const { return lengths[lengthOf[k]]; }
    // Step k as long as step k - 1.
    bool sameLength(Index k) const { return lengthOf[k] == lengthOf[k - 1]; }
    V dt(Index k) const { return L::set1(length(k)); }
    // Where step k's length stands in a block's table.
    Index entry(Index k) const { return Index(lengthOf[k]) * (3 * L::W); }
    V offsets(const BlockSpins<L>& p, const PassRows& r, int j, V) const
    {
        return L::load(p.relax + r.at[j] + 2 * L::W);
    }
    void factors(const BlockSpins<L>& p, Index at, V& E1, V& E2) const
    {
        E1 = L::load(p.relax + at);
        E2 = L::load(p.relax + at + L::W);
    }
};

// Steps of lengths that repeat little: no table. The offsets are scaled by
// each step's own length as the step is taken (the products a table would
// hold, so the same bits), and the factors are formed in the lanes,
// exp(-(dt/T)) by the lanes' exp (lane_exp.h, within 1.25 ulp, SSE2 1.5):
// a table would cost a factor per spin and length formed once and read once,
// and narrow the groups of spins to fit it. A step of no length decays
// nothing (makeRelaxFactors), T = 0 included, where dt/T would be 0/0.
template <class L>
struct DistinctLengths : MixedLengths<L> {
    using V = typename L::V;
    using MixedLengths<L>::MixedLengths;
    // The step's distinct length itself.
    Index entry(Index k) const { return Index(this->lengthOf[k]); }
    V offsets(const BlockSpins<L>& p, const PassRows& r, int j, V pi) const
    {
        const V dt = L::set1(r.dt[j]);
        return (p.cs * dt) * pi + (p.B0 * dt) * pi;
    }
    void factors(const BlockSpins<L>& p, Index d, V& E1, V& E2) const
    {
        const double dt = this->lengths[d];
        if (dt == 0.0) {
            E1 = E2 = L::set1(1.0);
            return;
        }
        const V minusDt = L::set1(-dt);
        // Every lane's dt/T within the tiny series' limit: the form each
        // lane's exp would take, known without looking at the lanes.
        if (dt * (1.0 / exp_constants::kTinyLimit) <= p.shortestT) {
            E1 = laneExpTiny<L>(minusDt / p.T1);
            E2 = laneExpTiny<L>(minusDt / p.T2);
            return;
        }
        E1 = laneExp<L>(minusDt / p.T1);
        E2 = laneExp<L>(minusDt / p.T2);
    }
};

// The first `Terms` terms of a series in x2.
template <class L, int Terms>
typename L::V evenSeries(const typename L::V* term, typename L::V x2)
{
    typename L::V sum = term[Terms - 1];
    for (int j = Terms - 2; j >= 0; --j)
        sum = L::mulAdd(sum, x2, term[j]);
    return sum;
}

// A block as the step loop takes it in: the spins, their magnetisation and
// how they see the RF. The loop keeps the magnetisation apart, in registers.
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
                                                              typename L::V b, double dt)
{
    const typename L::V theta = (k.minusTwoPi * b) * L::set1(dt);
    if (L::anyBeyond(theta, DBL_MAX))
        return scaledAngle<L>(b, dt);
    return theta;
}

// The z field of step `step` for one block.
template <class L>
inline __attribute__((always_inline)) typename L::V blockFieldZ(const EnsembleBlocks& job,
                                                                Index step,
                                                                const BlockSpins<L>& p)
{
    return (((p.cs + p.x * L::set1(job.Gx[step])) + p.y * L::set1(job.Gy[step])) +
            p.z * L::set1(job.Gz[step])) +
           p.B0;
}

// The field of step `step` for one block.
template <class L, class Tx>
inline __attribute__((always_inline)) void blockField(const EnsembleBlocks& job, Index step,
                                                      const BlockSpins<L>& p, const Tx& tx,
                                                      typename L::V& bx, typename L::V& by,
                                                      typename L::V& bz)
{
    bz = blockFieldZ<L>(job, step, p);
    tx.field(step, bx, by);
}

// |B|^2 as the scalar step forms it.
template <class L>
inline __attribute__((always_inline)) typename L::V fieldSquare(typename L::V bx,
                                                                typename L::V by,
                                                                typename L::V bz)
{
    return (bx * bx + by * by) + bz * bz;
}

// Each step's gradients and RF of a pass, scaled as halfAngleVector needs.
// Each product is rounded afresh per step, as the lanes' own pi*(B*dt) would
// be: pi*dt rounded once and shared by every step would bias every step's
// angle (and the quaternion's norm) the same way, and over thousands of large
// steps that bias would add up.
// One row of a pass scaled, out[j] = (in[j]*dt[j])*pi, or 0 without a row:
// loops the compiler turns into lane arithmetic of its own. A template of L,
// as everything here, so that each instruction set has its own.
template <class L>
void scaledRow(double* __restrict out, const double* __restrict in, const double* __restrict dt,
               int steps)
{
    if (!in) {
        for (int j = 0; j < steps; ++j)
            out[j] = 0.0;
        return;
    }
    for (int j = 0; j < steps; ++j)
        out[j] = (in[j] * dt[j]) * kPi;
}

// Step k has the RF off in every lane, whatever the gains: every channel's
// RF is zero.
template <class L>
bool rfOffAt(const EnsembleBlocks& job, Index k)
{
    if (const ChannelRows* ch = job.channels) {
        for (Index c = 0; c < ch->C; ++c)
            if (ch->rfx[c][k] != 0.0 || ch->rfy[c][k] != 0.0)
                return false;
        return true;
    }
    return (!job.rfx || job.rfx[k] == 0.0) && (!job.rfy || job.rfy[k] == 0.0);
}

// Step k's RF that of step k - 1, to the bit, on every channel.
template <class L>
bool sameRfAt(const EnsembleBlocks& job, Index k)
{
    if (const ChannelRows* ch = job.channels) {
        for (Index c = 0; c < ch->C; ++c)
            if (!sameBits<L>(ch->rfx[c][k], ch->rfx[c][k - 1]) ||
                !sameBits<L>(ch->rfy[c][k], ch->rfy[c][k - 1]))
                return false;
        return true;
    }
    return (!job.rfx || sameBits<L>(job.rfx[k], job.rfx[k - 1])) &&
           (!job.rfy || sameBits<L>(job.rfy[k], job.rfy[k - 1]));
}

template <class L, class Len>
void passRows(const EnsembleBlocks& job, const Len& len, Index s0, int steps, PassRows& r)
{
    double* const dt = r.dt;
    r.rfOff = 0;
    r.repeat = 0;
    for (int j = 0; j < steps; ++j) {
        const Index k = s0 + j;
        dt[j] = len.length(k);
        r.at[j] = len.entry(k);
        r.rfOff |= static_cast<unsigned long long>(rfOffAt<L>(job, k)) << j;
        const bool repeat = k > 0 && sameBits<L>(job.Gx[k], job.Gx[k - 1]) &&
                            sameBits<L>(job.Gy[k], job.Gy[k - 1]) &&
                            sameBits<L>(job.Gz[k], job.Gz[k - 1]) && len.sameLength(k) &&
                            sameRfAt<L>(job, k);
        r.repeat |= static_cast<unsigned long long>(repeat) << j;
    }
    scaledRow<L>(r.gx, job.Gx + s0, dt, steps);
    scaledRow<L>(r.gy, job.Gy + s0, dt, steps);
    scaledRow<L>(r.gz, job.Gz + s0, dt, steps);
    scaledRow<L>(r.rx, job.rfx ? job.rfx + s0 : nullptr, dt, steps);
    scaledRow<L>(r.ry, job.rfy ? job.rfy + s0 : nullptr, dt, steps);
}

// x = pi*dt*B and x^2 = |x|^2 of step j of a pass: the field formed from
// parts already scaled by pi*dt (the offsets' two shares first, then each
// gradient's product fused with its addition), so that no lane multiplies by
// dt or pi.
template <class L>
struct HalfAngleVector {
    typename L::V xx, xy, xz, x2;
};

template <class L, class Tx, class Len>
inline __attribute__((always_inline)) HalfAngleVector<L> halfAngleVector(
    const StepConstants<L>& k, const Len& len, const PassRows& r, const BlockSpins<L>& p,
    const Tx& tx, Index s0, int j)
{
    using V = typename L::V;
    HalfAngleVector<L> x;
    const V xoff = len.offsets(p, r, j, k.pi);
    x.xz = L::mulAdd(p.z, L::set1(r.gz[j]),
                     L::mulAdd(p.y, L::set1(r.gy[j]), L::mulAdd(p.x, L::set1(r.gx[j]), xoff)));
    tx.halfAngle(r, j, s0 + j, len.dt(s0 + j), k.pi, x.xx, x.xy);
    x.x2 = L::mulAdd(x.xz, x.xz, L::mulAdd(x.xy, x.xy, x.xx * x.xx));
    return x;
}

// Which series the lanes of a step take: one tier where every lane's x^2
// lies within it, Blend where the lanes need different tiers, Exact where
// some lane is beyond the half-angle form (or NaN).
enum class Series { Short, Mid, Full, Blend, Exact };

template <class L>
inline __attribute__((always_inline)) Series seriesOf(typename L::V x2)
{
    using namespace half_angle;
    if (!L::anyBeyond(x2, kShortLimit))
        return Series::Short;
    if (!L::anyBeyond(x2, kMidLimit))
        return L::allBeyond(x2, kShortLimit) ? Series::Mid : Series::Blend;
    if (!L::anyBeyond(x2, kLimit))
        return L::allBeyond(x2, kMidLimit) ? Series::Full : Series::Blend;
    return Series::Exact;
}

// cos x and -sin(x)/x by the tier that every lane takes (Short, Mid or Full).
template <class L>
inline __attribute__((always_inline)) void tierSeries(const StepConstants<L>& k, Series tier,
                                                      typename L::V x2, typename L::V& w,
                                                      typename L::V& a)
{
    using namespace half_angle;
    if (tier == Series::Short) {
        w = evenSeries<L, kShortTerms>(k.midCos, x2);
        a = evenSeries<L, kShortTerms>(k.midAxis, x2);
    } else if (tier == Series::Mid) {
        w = evenSeries<L, kMidTerms>(k.midCos, x2);
        a = evenSeries<L, kMidTerms>(k.midAxis, x2);
    } else {
        w = evenSeries<L, kCosTerms>(k.cosTerm, x2);
        a = evenSeries<L, kSincTerms>(k.axisTerm, x2);
    }
}

// cos x and -sin(x)/x where the lanes straddle a tier's limit: the longest
// tier that some lane needs, and in the lanes within a shorter tier's limit,
// that tier's, so that each lane has what its own tier gives it.
template <class L>
inline __attribute__((always_inline)) void blendedSeries(const StepConstants<L>& k,
                                                         typename L::V x2, typename L::V& w,
                                                         typename L::V& a)
{
    using namespace half_angle;
    if (!L::anyBeyond(x2, kMidLimit)) {
        w = evenSeries<L, kMidTerms>(k.midCos, x2);
        a = evenSeries<L, kMidTerms>(k.midAxis, x2);
    } else {
        w = evenSeries<L, kCosTerms>(k.cosTerm, x2);
        a = evenSeries<L, kSincTerms>(k.axisTerm, x2);
        if (!L::allBeyond(x2, kMidLimit)) {
            w = L::whereAtMost(x2, kMidLimit, evenSeries<L, kMidTerms>(k.midCos, x2), w);
            a = L::whereAtMost(x2, kMidLimit, evenSeries<L, kMidTerms>(k.midAxis, x2), a);
        }
    }
    if (!L::allBeyond(x2, kShortLimit)) {
        w = L::whereAtMost(x2, kShortLimit, evenSeries<L, kShortTerms>(k.midCos, x2), w);
        a = L::whereAtMost(x2, kShortLimit, evenSeries<L, kShortTerms>(k.midAxis, x2), a);
    }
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

// The relaxation of step `step` for one block.
template <class L, class Len, bool Imag>
inline __attribute__((always_inline)) void relaxStep(const Len& len, Index at,
                                                     const BlockSpins<L>& p, BlockM<L>& m)
{
    typename L::V E1, E2;
    len.factors(p, at, E1, E2);
    relaxLanes<L, Imag>(p, E1, E2, m);
}

// ---------------------------------------------------------------------------
// The turns of a pass. Nothing in a step's rotation depends on M, so each
// block's rotations of a whole pass are formed first (for the next pass
// while this pass's turns run, where they fill the time each turn waits on
// the one before), and the turns then only apply them: a chain of a few
// multiplies per step on M. A step whose gradients, RF and length are those
// of the step before, to the bit (the samples of a flat readout, the RF off
// between them), takes the rotation of the step before again: the same
// operations on the same numbers would give the same bits.
//
// A block's rotation of a step: in the half-angle form the quaternion
// (w, u); in the exact form w = cos(theta), s = sin(theta) and, where the
// RF is on, the axis n in u.
template <class L>
struct HeldTurn {
    typename L::V w, ux, uy, uz, s;
    bool exact;
};

// A block's rotations of a pass, step j's in slot j; none in the slot of a
// step that repeats the one before, which the turns take from the rotation
// they hold.
template <class L>
struct PassTurns {
    typename L::V w[kPassSteps], ux[kPassSteps], uy[kPassSteps], uz[kPassSteps], s[kPassSteps];
    unsigned long long exact;  // bit j: step j of the pass takes the exact form
    HeldTurn<L> held;          // the rotation of the last step turned
};

// The exact form's cos, sin and axis of step j from the step's unscaled
// field, in the scalar step's order of operations. With the RF off, a
// precession about z: with bx = by = 0 the general step has b = sqrt(bz*bz)
// = |bz| exactly and n = (0, 0, sign bz), so sin(theta)*nz is
// sin(-2*pi*bz*dt) and the general formulas reduce, bit for bit, to those
// of precessionTurn (but for the sign of a zero, and for |bz| beyond 1e154
// Hz or below 1e-154 Hz, where bz*bz leaves the double range). bz = 0
// gives c = 1, s = 0 and M unchanged.
template <class L, class Tx>
inline __attribute__((always_inline)) void exactRotation(const EnsembleBlocks& job, const StepConstants<L>& k,
                                     const PassRows& r, const BlockSpins<L>& p, const Tx& tx,
                                     Index s0, int j, PassTurns<L>& q)
{
    using V = typename L::V;
    const Index step = s0 + j;
    if ((r.rfOff >> j) & 1) {
        laneSincos<L>(exactAngle<L>(k, blockFieldZ<L>(job, step, p), r.dt[j]), q.s[j], q.w[j]);
        return;
    }
    V bx, by, bz;
    blockField<L, Tx>(job, step, p, tx, bx, by, bz);
    V mag = L::sqrt(fieldSquare<L>(bx, by, bz));
    if (L::anyBeyond(mag, DBL_MAX))
        mag = scaledMagnitude<L>(bx, by, bz);
    // Zero-field rule per lane: divisor 1 gives n = 0 and theta = 0.
    const V d = L::oneWhereZero(mag);
    q.ux[j] = bx / d;
    q.uy[j] = by / d;
    q.uz[j] = bz / d;
    laneSincos<L>(exactAngle<L>(k, mag, r.dt[j]), q.s[j], q.w[j]);
}

// Step j's quaternion where every lane's x^2 allows the half-angle form:
// each lane by the shortest series its own x^2 allows (so that, among such
// steps, a spin's bits do not depend on the spins beside it in its block,
// nor on how the steps are cut into passes). False, with nothing formed,
// where some lane needs the exact form, which the whole block then takes.
template <class L, class Tx, class Len>
inline __attribute__((always_inline)) bool halfAngleRotation(const StepConstants<L>& k,
                                                             const Len& len, const PassRows& r,
                                                             const BlockSpins<L>& p,
                                                             const Tx& tx, Index s0, int j,
                                                             PassTurns<L>& q)
{
    const HalfAngleVector<L> x = halfAngleVector<L, Tx, Len>(k, len, r, p, tx, s0, j);
    const Series tier = seriesOf<L>(x.x2);
    if (tier == Series::Exact)
        return false;
    typename L::V w, a;
    if (tier == Series::Blend)
        blendedSeries<L>(k, x.x2, w, a);
    else
        tierSeries<L>(k, tier, x.x2, w, a);
    q.w[j] = w;
    q.ux[j] = a * x.xx;
    q.uy[j] = a * x.xy;
    q.uz[j] = a * x.xz;
    return true;
}

// Every rotation of a pass for one block, on their own (the first pass, and
// where no turns run beside them).
template <class L, class Tx, class Len>
void passRotations(const EnsembleBlocks& job, const StepConstants<L>& k, const Len& len,
                   const PassRows& r, const BlockSpins<L>& p, const Tx& tx, Index s0, int steps,
                   PassTurns<L>& q)
{
    unsigned long long exact = 0;
    for (int j = 0; j < steps; ++j) {
        if ((r.repeat >> j) & 1)
            continue;
        if (!halfAngleRotation<L, Tx, Len>(k, len, r, p, tx, s0, j, q)) {
            exactRotation<L, Tx>(job, k, r, p, tx, s0, j, q);
            exact |= 1ULL << j;
        }
    }
    q.exact = exact;
}

// The exact form's turn by cos c and sin s, about z where the RF is off and
// about the axis n otherwise, in the scalar step's order of operations.
template <class L, bool Imag>
inline __attribute__((always_inline)) void exactTurn(bool rfOff, typename L::V c,
                                                     typename L::V s, typename L::V nx,
                                                     typename L::V ny, typename L::V nz,
                                                     BlockM<L>& m)
{
    using V = typename L::V;
    const V omc = L::set1(1.0) - c;
    if (rfOff) {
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

// ---------------------------------------------------------------------------
// The step loop of G (1 to kBlocksAtOnce) blocks at once. Each block's turns
// form one chain of dependent operations; carrying independent blocks through
// the same loop lets the CPU overlap their chains.

// What the blocks of a group share in the step loop, block by block; only M
// changes.
template <class L, class Tx, class Sig>
struct GroupBlocks {
    BlockSpins<L> p[kBlocksAtOnce];
    Tx tx[kBlocksAtOnce];
    PassTurns<L>* q;       // kBlocksAtOnce, of the pass in hand
    const PassRows* rows;  // of the pass in hand
    const Sig* signals;
};

// The next pass, whose rotations a run of turns forms alongside (turnRun
// with Ahead).
template <class L>
struct AheadPass {
    const StepConstants<L>* k;
    const PassRows* rows;
    Index s1;   // its first step
    int steps;  // its step count
};

// Steps 0 .. steps-1 of a pass: out of line and free of calls, so that the
// blocks' M, copied into separate named locals, stay in registers
// throughout (every vector register is lost across a call, which would keep
// them in memory).
//
// With Ahead, the next pass's rotations are formed in the same loop, each in
// the place of this pass's rotation of the same step once that is turned:
// they depend on nothing that the turns compute, so they fill the time that
// each turn waits on the one before. The exact form's sincos does not fit
// beside them; its steps are left marked in `pending` for exactRotations.
template <class L, class Tx, class Len, bool Imag, class Sig, int G, bool Ahead>
[[gnu::noinline]] void turnRun(const EnsembleBlocks& job, const Len& lenIn,
                               const GroupBlocks<L, Tx, Sig>& gIn, Index s0, int steps,
                               BlockM<L>* mInOut, const AheadPass<L>* nextIn,
                               unsigned long long* pending)
{
    const Len len = lenIn;
    const GroupBlocks<L, Tx, Sig> g = gIn;
    BlockM<L> m0 = mInOut[0];
    BlockM<L> m1 = mInOut[G > 1 ? 1 : 0];
    BlockM<L> m2 = mInOut[G > 2 ? 2 : 0];
    // Every block in spin order, so that the signal sums over spins in order.
    const auto each = [&](auto&& f) __attribute__((always_inline)) {
        f(0, m0);
        if constexpr (G > 1)
            f(1, m1);
        if constexpr (G > 2)
            f(2, m2);
    };
    AheadPass<L> next{};
    if constexpr (Ahead)
        next = *nextIn;
    unsigned long long exact[kBlocksAtOnce] = {}, later[kBlocksAtOnce] = {};
    // Each block's rotation of the step before, for the steps that repeat it.
    HeldTurn<L> held[kBlocksAtOnce];
    for (int b = 0; b < G; ++b)
        held[b] = g.q[b].held;
    const unsigned long long rfOff = g.rows->rfOff;
    const unsigned long long repeat = g.rows->repeat;
    const bool recordBefore = Sig::kRecord && job.signal->at == SignalAt::BeforeStep;
    const bool recordAfter = Sig::kRecord && job.signal->at == SignalAt::AfterStep;
    for (int j = 0; j < steps; ++j) {
        const Index at = g.rows->at[j];
        if (recordBefore)
            each([&](int b, BlockM<L>& m) __attribute__((always_inline)) {
                g.signals[b].add(s0 + j, m);
            });
        each([&](int b, BlockM<L>& m) __attribute__((always_inline)) {
            PassTurns<L>& q = g.q[b];
            HeldTurn<L>& h = held[b];
            if (!((repeat >> j) & 1)) {
                h.w = q.w[j];
                h.ux = q.ux[j];
                h.uy = q.uy[j];
                h.uz = q.uz[j];
                h.exact = (q.exact >> j) & 1;
                if (h.exact)
                    h.s = q.s[j];
            }
            if (h.exact)
                exactTurn<L, Imag>((rfOff >> j) & 1, h.w, h.s, h.ux, h.uy, h.uz, m);
            else
                halfAngleTurn<L, Imag>(m, h.w, h.ux, h.uy, h.uz);
            relaxStep<L, Len, Imag>(len, at, g.p[b], m);
            if constexpr (Ahead) {
                if (j >= next.steps || ((next.rows->repeat >> j) & 1))
                    return;
                if (!halfAngleRotation<L, Tx, Len>(*next.k, len, *next.rows, g.p[b], g.tx[b],
                                                   next.s1, j, q)) {
                    exact[b] |= 1ULL << j;
                    later[b] |= 1ULL << j;
                }
            }
        });
        if (recordAfter)
            each([&](int b, BlockM<L>& m) __attribute__((always_inline)) {
                g.signals[b].add(s0 + j, m);
            });
    }
    mInOut[0] = m0;
    if constexpr (G > 1)
        mInOut[1] = m1;
    if constexpr (G > 2)
        mInOut[2] = m2;
    for (int b = 0; b < G; ++b)
        g.q[b].held = held[b];
    if constexpr (Ahead)
        for (int b = 0; b < G; ++b) {
            g.q[b].exact = exact[b];
            pending[b] = later[b];
        }
}

// The exact rotations that turnRun left to form.
template <class L, class Tx>
void exactRotations(const EnsembleBlocks& job, const StepConstants<L>& k, const PassRows& r,
                    const BlockSpins<L>& p, const Tx& tx, Index s0, unsigned long long pending,
                    PassTurns<L>& q)
{
    for (unsigned long long left = pending; left; left &= left - 1)
        exactRotation<L, Tx>(job, k, r, p, tx, s0, __builtin_ctzll(left), q);
}

// Every pass's rows of a run, formed once for all its groups of blocks
// where there are several and the steps are few enough to keep (the rows
// of 8192 steps take some 460 kB); otherwise each group forms each pass's
// rows as it comes.
constexpr Index kTabledSteps = 8192;

template <class L, class Len>
PassRows* rowTable(const EnsembleBlocks& job)
{
    const Len len(job);
    PassRows* const table = new (std::nothrow) PassRows[(job.N + kPassSteps - 1) / kPassSteps];
    if (!table)
        return nullptr;  // each group forms its own rows
    for (Index s0 = 0, p = 0; s0 < job.N; s0 += kPassSteps, ++p)
        passRows<L, Len>(job, len, s0, job.N - s0 < kPassSteps ? int(job.N - s0) : kPassSteps,
                         table[p]);
    return table;
}

template <class L, class Tx, class Len, bool Imag, class Sig, int G>
void stepGroup(const EnsembleBlocks& job, Lane<L, Tx>* group, const Sig* signals,
               const PassRows* table)
{
    static_assert(G >= 1 && G <= kBlocksAtOnce, "blocks at once");
    const StepConstants<L> k;
    const Len len(job);
    GroupBlocks<L, Tx, Sig> g;
    BlockM<L> m[kBlocksAtOnce];
    for (int b = 0; b < G; ++b) {
        g.p[b] = group[b].p;
        g.tx[b] = group[b].tx;
        m[b] = group[b].m;
    }
    g.signals = signals;
    // Without a table, the rows of this pass and the next, swapped from pass
    // to pass. The rotations of a pass formed ahead take the places of this
    // pass's as these are turned, so one set for both (which keeps them, the
    // blocks' own numbers and the rows within the first-level cache
    // together).
    PassRows rowsOf[2];
    int in = 0;  // which of the two is this pass's
    const auto rowsOfPass = [&](Index s0, int steps, int slot) -> const PassRows* {
        if (table)
            return table + s0 / kPassSteps;
        passRows<L, Len>(job, len, s0, steps, rowsOf[slot]);
        return &rowsOf[slot];
    };
    PassTurns<L> turns[kBlocksAtOnce] = {};
    g.q = turns;
    {
        const int steps = job.N < kPassSteps ? int(job.N) : kPassSteps;
        g.rows = rowsOfPass(0, steps, in);
        for (int b = 0; b < G; ++b)
            passRotations<L, Tx, Len>(job, k, len, *g.rows, g.p[b], g.tx[b], 0, steps, turns[b]);
    }
    for (Index s0 = 0; s0 < job.N; s0 += kPassSteps) {
        const int steps = job.N - s0 < kPassSteps ? int(job.N - s0) : kPassSteps;
        const Index s1 = s0 + steps;
        if (s1 >= job.N) {
            turnRun<L, Tx, Len, Imag, Sig, G, false>(job, len, g, s0, steps, m, nullptr,
                                                     nullptr);
            passDone<L, Imag>(signals, G, s0, steps);
            break;
        }
        const int nextSteps = job.N - s1 < kPassSteps ? int(job.N - s1) : kPassSteps;
        const PassRows* const nextRows = rowsOfPass(s1, nextSteps, 1 - in);
        if (L::W > 2) {
            // The next pass's rotations alongside this pass's turns. Not with
            // two lanes, where it measured no faster.
            const AheadPass<L> next{&k, nextRows, s1, nextSteps};
            unsigned long long pending[kBlocksAtOnce] = {};
            turnRun<L, Tx, Len, Imag, Sig, G, true>(job, len, g, s0, steps, m, &next, pending);
            for (int b = 0; b < G; ++b)
                exactRotations<L, Tx>(job, k, *nextRows, g.p[b], g.tx[b], s1, pending[b],
                                      turns[b]);
        } else {
            turnRun<L, Tx, Len, Imag, Sig, G, false>(job, len, g, s0, steps, m, nullptr,
                                                     nullptr);
            for (int b = 0; b < G; ++b)
                passRotations<L, Tx, Len>(job, k, len, *nextRows, g.p[b], g.tx[b], s1,
                                          nextSteps, turns[b]);
        }
        passDone<L, Imag>(signals, G, s0, steps);
        g.rows = nextRows;
        in = 1 - in;
    }
    for (int b = 0; b < G; ++b)
        group[b].m = m[b];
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
    // What Mz relaxes towards: recoveryTarget spelled out (an inline shared
    // with baseline code must not be compiled here).
    alignas(64) double M0[L::W];
    for (int j = 0; j < L::W; ++j)
        M0[j] = j < count && job.T1[i0 + j] != HUGE_VAL ? job.M0[i0 + j] : 0.0;
    b.p.M0 = L::load(M0);
    b.p.relax = nullptr;
    b.p.xoff = L::set1(0.0);
    b.p.T1 = loadLanes<L>(job.T1 + i0, count, HUGE_VAL);
    b.p.T2 = loadLanes<L>(job.T2 + i0, count, HUGE_VAL);
    b.p.shortestT = HUGE_VAL;
    for (int j = 0; j < count; ++j)
        b.p.shortestT = std::fmin(b.p.shortestT, std::fmin(job.T1[i0 + j], job.T2[i0 + j]));
    if (job.lengthOf) {
        // Steps of several lengths: where they repeat, the factors come per
        // length from the job's table, formed once per spin and length;
        // otherwise the lanes form them per step from T1 and T2.
        if (job.offsetsInTable)
            b.p.relax = job.relax + (i0 / L::W) * job.D * (3 * L::W);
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
        // The offsets' share of the half-angle vector, as MixedLengths forms
        // it per step.
        const typename L::V dt = L::set1(job.dt);
        const typename L::V pi = L::set1(kPi);
        b.p.xoff = (b.p.cs * dt) * pi + (b.p.B0 * dt) * pi;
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

// The terms of one block through a pass (BlockSignal, CoilSignal).
template <class L>
struct CoilPass {
    alignas(64) double u[kPassSteps * L::W];
    alignas(64) double v[kPassSteps * L::W];
};

// Each block's signal weights, in lane order; its terms of a pass go to `pass`.
template <class L, bool Imag>
BlockSignal<L, Imag> blockSignal(const EnsembleBlocks& job, const LoadedBlock<L>& b,
                                 CoilPass<L>& pass)
{
    BlockSignal<L, Imag> signal{job.signal->re, job.signal->im, {}, {}, pass.u, pass.v};
    for (int j = 0; j < L::W; ++j) {
        const bool real = j < b.count;
        signal.w[j] = !real ? 0.0 : job.signal->weight ? job.signal->weight[b.i0 + j] : 1.0;
        signal.carried[j] = real && job.complexM && job.complexM[b.i0 + j] ? 1.0 : 0.0;
    }
    return signal;
}

template <class L, class Tx, class Len, bool Imag, class Sig>
void stepGroupOf(const EnsembleBlocks& job, Lane<L, Tx>* group, const Sig* signals, int G,
                 const PassRows* table)
{
    switch (G) {
    case 1: stepGroup<L, Tx, Len, Imag, Sig, 1>(job, group, signals, table); break;
    case 2: stepGroup<L, Tx, Len, Imag, Sig, 2>(job, group, signals, table); break;
    default: stepGroup<L, Tx, Len, Imag, Sig, 3>(job, group, signals, table); break;
    }
}

// Each block's sensitivities to the coils in lane order, into its part b of
// the job's room for them (SignalRows::laneCoils).
template <class L, bool Imag>
CoilSignal<L, Imag> coilSignal(const EnsembleBlocks& job, const LoadedBlock<L>& b, int slot,
                               CoilPass<L>& pass)
{
    const SignalRows& rows = *job.signal;
    const Index C = rows.coils;
    const Index vectors = (C + L::W - 1) / L::W;
    double* const S = rows.laneCoils + Index(slot) * vectors * 3 * L::W * L::W;
    CoilSignal<L, Imag> signal{rows.re, rows.im, C, S, pass.u, pass.v, {}};
    for (Index v = 0; v < vectors; ++v)
        for (int j = 0; j < L::W; ++j) {
            double* const sj = S + (v * L::W + Index(j)) * 3 * L::W;
            for (int l = 0; l < L::W; ++l) {
                const Index c = v * L::W + Index(l);
                const bool real = j < b.count && c < C;
                const Index at = (b.i0 + Index(j)) * C + c;
                const double im = real && rows.sim ? rows.sim[at] : 0.0;
                sj[l] = real ? rows.sre[at] : 0.0;
                sj[L::W + l] = im;
                sj[2 * L::W + l] = -im;
            }
        }
    for (int j = 0; j < L::W; ++j)
        signal.carried[j] = j < b.count && job.complexM && job.complexM[b.i0 + j] ? 1.0 : 0.0;
    return signal;
}

// The signal of a block as Sig records it.
template <class L, bool Imag>
BlockSignal<L, Imag> signalOf(const EnsembleBlocks& job, const LoadedBlock<L>& b, int,
                              CoilPass<L>& pass, BlockSignal<L, Imag>*)
{
    return blockSignal<L, Imag>(job, b, pass);
}

template <class L, bool Imag>
CoilSignal<L, Imag> signalOf(const EnsembleBlocks& job, const LoadedBlock<L>& b, int slot,
                             CoilPass<L>& pass, CoilSignal<L, Imag>*)
{
    return coilSignal<L, Imag>(job, b, slot, pass);
}

template <class L, bool Imag>
NoSignal<L, Imag> signalOf(const EnsembleBlocks&, const LoadedBlock<L>&, int, CoilPass<L>&,
                           NoSignal<L, Imag>*)
{
    return {};
}

template <class L, class Tx, bool Imag, class Sig>
void runGroupAs(const EnsembleBlocks& job, LoadedBlock<L>* blocks, const Tx* tx, int G,
                const PassRows* table)
{
    Lane<L, Tx> group[kBlocksAtOnce];
    Sig signals[kBlocksAtOnce] = {};
    // Room for each block's terms of a pass; none without a signal.
    CoilPass<L> passes[Sig::kRecord ? kBlocksAtOnce : 1];
    for (int g = 0; g < G; ++g) {
        group[g] = {blocks[g].p, blocks[g].m, tx[g]};
        if (Sig::kRecord)
            signals[g] = signalOf<L, Imag>(job, blocks[g], g, passes[g], static_cast<Sig*>(nullptr));
    }
    if (!job.lengthOf)
        stepGroupOf<L, Tx, EqualLengths<L>, Imag, Sig>(job, group, signals, G, table);
    else if (job.offsetsInTable)
        stepGroupOf<L, Tx, MixedLengths<L>, Imag, Sig>(job, group, signals, G, table);
    else
        stepGroupOf<L, Tx, DistinctLengths<L>, Imag, Sig>(job, group, signals, G, table);
    for (int g = 0; g < G; ++g)
        blocks[g].m = group[g].m;
}

template <class L, class Tx>
void runGroupWith(const EnsembleBlocks& job, LoadedBlock<L>* blocks, const Tx* tx, int G,
                  const PassRows* table)
{
    bool imag = false;
    for (int g = 0; g < G; ++g)
        imag = imag || blocks[g].imag;
    const bool coils = job.signal && job.signal->coils > 0;
    if (imag) {
        if (coils)
            runGroupAs<L, Tx, true, CoilSignal<L, true>>(job, blocks, tx, G, table);
        else if (job.signal)
            runGroupAs<L, Tx, true, BlockSignal<L, true>>(job, blocks, tx, G, table);
        else
            runGroupAs<L, Tx, true, NoSignal<L, true>>(job, blocks, tx, G, table);
    } else {
        if (coils)
            runGroupAs<L, Tx, false, CoilSignal<L, false>>(job, blocks, tx, G, table);
        else if (job.signal)
            runGroupAs<L, Tx, false, BlockSignal<L, false>>(job, blocks, tx, G, table);
        else
            runGroupAs<L, Tx, false, NoSignal<L, false>>(job, blocks, tx, G, table);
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
void runGroup(const EnsembleBlocks& job, LoadedBlock<L>* blocks, int G, const PassRows* table)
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
        runGroupWith<L>(job, blocks, tx, G, table);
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
        runGroupWith<L>(job, blocks, tx, G, table);
    } else {
        RealGainLanes<L> tx[kBlocksAtOnce];
        for (int b = 0; b < G; ++b)
            tx[b] = {job.rfx, job.rfy, L::load(a[b])};
        runGroupWith<L>(job, blocks, tx, G, table);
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
    PassRows* table = nullptr;
    if (job.n > perGroup && job.N <= kTabledSteps) {
        if (!job.lengthOf)
            table = rowTable<L, EqualLengths<L>>(job);
        else if (job.offsetsInTable)
            table = rowTable<L, MixedLengths<L>>(job);
        else
            table = rowTable<L, DistinctLengths<L>>(job);
    }
    for (Index i0 = 0; i0 < job.n; i0 += perGroup) {
        LoadedBlock<L> blocks[kBlocksAtOnce];
        int G = 0;
        for (Index b0 = i0; b0 < job.n && G < kBlocksAtOnce; b0 += L::W, ++G) {
            const Index left = job.n - b0;
            loadBlock<L>(job, b0, left < Index(L::W) ? int(left) : L::W, blocks[G]);
        }
        runGroup<L>(job, blocks, G, table);
        for (int g = 0; g < G; ++g)
            storeBlock<L>(job, blocks[g]);
    }
    delete[] table;
}

}  // namespace bloch::simd
