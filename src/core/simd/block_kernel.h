#pragma once

// The ensemble step loop for W spins at once, one spin per lane: the same
// rotate-and-relax step as rotation_step.h, in the same order of operations,
// so that a lane differs from the scalar loop only by the vectorised sincos.
// Written once over a lane type L and compiled once per instruction set, each
// in its own translation unit (blocks_<set>.cpp). L supplies
//
//   V, W                      the vector of W doubles
//   set1, load, store, sqrt   the obvious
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

#include "../constants.h"
#include "ensemble_blocks.h"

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

// What stays fixed for a block through all steps.
template <class L>
struct BlockSpins {
    typename L::V x, y, z, cs, B0, M0, E1, E2;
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

    void add(Index k, const BlockM<L>& m) const
    {
        alignas(64) double mx[L::W], my[L::W], mix[L::W], miy[L::W];
        L::store(mx, m.Mx);
        L::store(my, m.My);
        if (Imag) {
            L::store(mix, m.Mix);
            L::store(miy, m.Miy);
        }
        double sr = re[k];
        double si = im[k];
        for (int j = 0; j < count; ++j) {
            sr += w[j] * mx[j];
            si += w[j] * my[j];
            if (Imag && carried[j]) {
                sr -= w[j] * miy[j];
                si += w[j] * mix[j];
            }
        }
        re[k] = sr;
        im[k] = si;
    }
};

// ---------------------------------------------------------------------------
// The step loop of one block.

template <class L, class Tx, bool Imag, bool Record>
void stepBlock(const EnsembleBlocks& job, const Tx& tx, const BlockSpins<L>& spins,
               BlockM<L>& state, const BlockSignal<L, Imag>* signal)
{
    using V = typename L::V;
    // Local copies, so that the compiler keeps them in registers where it can
    // rather than going through memory it must assume aliased.
    const BlockSpins<L> p = spins;
    BlockM<L> m = state;
    const V one = L::set1(1.0);
    const V minusTwoPi = L::set1(-kTwoPi);
    const V dt = L::set1(job.dt);
    const bool recordBefore = Record && signal && job.signal->at == SignalAt::BeforeStep;
    const bool recordAfter = Record && signal && job.signal->at == SignalAt::AfterStep;

    for (Index k = 0; k < job.N; ++k) {
        if (recordBefore)
            signal->add(k, m);

        const V bz = (((p.cs + p.x * L::set1(job.Gx[k])) + p.y * L::set1(job.Gy[k])) +
                      p.z * L::set1(job.Gz[k])) +
                     p.B0;
        if (tx.rfOff(k)) {
            // Precession about z. With bx = by = 0 the general step has
            // b = sqrt(bz*bz) = |bz| exactly and n = (0, 0, sign bz), so
            // sin(theta)*nz is sin(-2*pi*bz*dt) and the general formulas
            // reduce, bit for bit, to these (but for the sign of a zero, and
            // for |bz| beyond 1e154 Hz or below 1e-154 Hz, where bz*bz leaves
            // the double range). bz = 0 gives c = 1, s = 0 and M unchanged.
            V s, c;
            L::sincos((minusTwoPi * bz) * dt, s, c);
            const V omc = one - c;
            const auto turn = [&](V& X, V& Y, V& Z) {
                const V x = X, y = Y;
                X = c * x - s * y;
                Y = s * x + c * y;
                Z = c * Z + omc * Z;
            };
            turn(m.Mx, m.My, m.Mz);
            if (Imag)
                turn(m.Mix, m.Miy, m.Miz);
        } else {
            V bx, by;
            tx.field(k, bx, by);
            V b = L::sqrt((bx * bx + by * by) + bz * bz);
            if (L::anyBeyond(b, DBL_MAX))
                b = scaledMagnitude<L>(bx, by, bz);
            // Zero-field rule per lane: divisor 1 gives n = 0 and theta = 0.
            const V d = L::oneWhereZero(b);
            const V nx = bx / d;
            const V ny = by / d;
            const V nz = bz / d;
            V s, c;
            L::sincos((minusTwoPi * b) * dt, s, c);
            const V omc = one - c;
            const auto turn = [&](V& X, V& Y, V& Z) {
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

        m.Mx = m.Mx * p.E2;
        m.My = m.My * p.E2;
        m.Mz = (m.Mz - p.M0) * p.E1 + p.M0;
        if (Imag) {
            m.Mix = m.Mix * p.E2;
            m.Miy = m.Miy * p.E2;
            m.Miz = (m.Miz - p.M0) * p.E1 + p.M0;
        }

        if (recordAfter)
            signal->add(k, m);
    }
    state = m;
}

template <class L, class Tx, bool Imag>
void stepBlockRecording(const EnsembleBlocks& job, const Tx& tx, const BlockSpins<L>& p,
                        BlockM<L>& m, Index i0, int count)
{
    if (!job.signal) {
        stepBlock<L, Tx, Imag, false>(job, tx, p, m, nullptr);
        return;
    }
    BlockSignal<L, Imag> signal{job.signal->re, job.signal->im, count, {}, {}};
    for (int j = 0; j < L::W; ++j) {
        const bool real = j < count;
        signal.w[j] = real && job.signal->weight ? job.signal->weight[i0 + j] : 1.0;
        signal.carried[j] = real && job.complexM ? job.complexM[i0 + j] : 0;
    }
    stepBlock<L, Tx, Imag, true>(job, tx, p, m, &signal);
}

template <class L, class Tx>
void stepBlockWith(const EnsembleBlocks& job, const Tx& tx, const BlockSpins<L>& p, BlockM<L>& m,
                   bool imag, Index i0, int count)
{
    if (imag)
        stepBlockRecording<L, Tx, true>(job, tx, p, m, i0, count);
    else
        stepBlockRecording<L, Tx, false>(job, tx, p, m, i0, count);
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

// One transmit channel: a block's gains turn the RF when any of its lanes has
// a phase; otherwise the cheaper real form gives the same field. Padding lanes
// get gain 0, hence a zero field.
template <class L>
void runSingleChannel(const EnsembleBlocks& job, const BlockSpins<L>& p, BlockM<L>& m, bool imag,
                      Index i0, int count)
{
    alignas(64) double a[L::W];
    for (int j = 0; j < L::W; ++j)
        a[j] = j < count ? (job.gain.a ? job.gain.a[i0 + j] : 1.0) : 0.0;
    if (anyTurned<L>(job.gain, i0, count)) {
        const ComplexGainLanes<L> tx{job.rfx, job.rfy, L::load(a),
                                     loadLanes<L>(job.gain.c + i0, count, 1.0),
                                     loadLanes<L>(job.gain.s + i0, count, 0.0)};
        stepBlockWith<L>(job, tx, p, m, imag, i0, count);
    } else {
        const RealGainLanes<L> tx{job.rfx, job.rfy, L::load(a)};
        stepBlockWith<L>(job, tx, p, m, imag, i0, count);
    }
}

// One block of `count` (1 to W) spins from spin i0 on, through every step.
template <class L>
void runBlock(const EnsembleBlocks& job, Index i0, int count)
{
    BlockSpins<L> p;
    p.x = loadLanes<L>(job.x + i0, count, 0.0);
    p.y = loadLanes<L>(job.y + i0, count, 0.0);
    p.z = loadLanes<L>(job.z + i0, count, 0.0);
    p.cs = loadLanes<L>(job.cs + i0, count, 0.0);
    p.B0 = loadLanes<L>(job.B0 + i0, count, 0.0);
    p.M0 = loadLanes<L>(job.M0 + i0, count, 0.0);
    alignas(64) double E1[L::W], E2[L::W];
    for (int j = 0; j < L::W; ++j) {
        // makeRelaxFactors spelled out: that inline is shared with baseline
        // code and must not be compiled here.
        E1[j] = j < count ? std::exp(-(job.dt / job.T1[i0 + j])) : 1.0;
        E2[j] = j < count ? std::exp(-(job.dt / job.T2[i0 + j])) : 1.0;
    }
    p.E1 = L::load(E1);
    p.E2 = L::load(E2);

    BlockM<L> m;
    m.Mx = loadLanes<L>(job.Mx + i0, count, 0.0);
    m.My = loadLanes<L>(job.My + i0, count, 0.0);
    m.Mz = loadLanes<L>(job.Mz + i0, count, 0.0);
    // The imaginary vector goes through the block when any lane carries one;
    // the other lanes carry zeros and drop them.
    double* const Mi[3] = {job.Mix, job.Miy, job.Miz};
    alignas(64) double mi[3][L::W] = {};
    bool imag = false;
    for (int j = 0; j < count && job.complexM; ++j) {
        if (!job.complexM[i0 + j])
            continue;
        imag = true;
        for (int e = 0; e < 3; ++e)
            mi[e][j] = Mi[e][i0 + j];
    }
    m.Mix = L::load(mi[0]);
    m.Miy = L::load(mi[1]);
    m.Miz = L::load(mi[2]);

    // Several channels: this block's gains into lane order, padding lanes
    // with gain 0 (a zero field).
    if (const ChannelRows* ch = job.channels) {
        double* g = ch->laneGains;
        for (Index c = 0; c < ch->C; ++c, g += 3 * L::W) {
            const Index at = c * job.n + i0;
            for (int j = 0; j < L::W; ++j) {
                const bool real = j < count;
                g[j] = real ? job.gain.a[at + j] : 0.0;
                g[L::W + j] = real ? job.gain.c[at + j] : 1.0;
                g[2 * L::W + j] = real ? job.gain.s[at + j] : 0.0;
            }
        }
        const ChannelGainLanes<L> tx{ch->rfx, ch->rfy, ch->C, ch->laneGains};
        stepBlockWith<L>(job, tx, p, m, imag, i0, count);
    } else {
        runSingleChannel<L>(job, p, m, imag, i0, count);
    }

    storeLanes<L>(job.Mx + i0, count, m.Mx);
    storeLanes<L>(job.My + i0, count, m.My);
    storeLanes<L>(job.Mz + i0, count, m.Mz);
    if (!imag)
        return;
    L::store(mi[0], m.Mix);
    L::store(mi[1], m.Miy);
    L::store(mi[2], m.Miz);
    for (int j = 0; j < count; ++j)
        if (job.complexM[i0 + j])
            for (int e = 0; e < 3; ++e)
                Mi[e][i0 + j] = mi[e][j];
}

// Every spin through the pulse, W at a time; with N = 0 nothing changes.
template <class L>
void runBlocks(const EnsembleBlocks& job)
{
    if (job.N == 0)
        return;
    for (Index i0 = 0; i0 < job.n; i0 += L::W) {
        const Index left = job.n - i0;
        runBlock<L>(job, i0, left < Index(L::W) ? int(left) : L::W);
    }
}

}  // namespace bloch::simd
