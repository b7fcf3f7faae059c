#pragma once

// Recording policies: each block's per-step terms of the signal, kept
// through a pass and summed into the rows in a fixed order once it is
// through; one weight per spin, several receive coils, or no signal.
//
// The same rule as block_kernel.h: nothing here may call an inline function
// or template that code built for another instruction set also uses; only
// the lane type, these templates and libm.

#include <cstring>

#include "block_spins.h"
#include "ensemble_blocks.h"
#include "lane_loads.h"
#include "pass_rows.h"

namespace bloch::simd {

// The per-step signal of a block: its lanes' terms w*(u + i*v), with
// u + i*v = (Mx - Miy) + i*(My + Mix) (the imaginary vector's terms only
// where carried), summed over the group's blocks lane by lane in block
// order and kept per step of the pass (two stores, nothing that waits on the
// step before); once the pass is through, passDone adds each step's lanes
// along a fixed tree (laneSum) into the row. The order is fixed by the group of blocks, so
// the rows are the same to the bit whichever thread carries the spins.
// Where every spin's weight is 1 the products are left out: 1*M is M, and
// so is 0*M in the padding lanes, whose M is zero.
template <class L, bool Imag>
struct BlockSignal {
    static constexpr bool kRecord = true;
    double* re;
    double* im;
    alignas(64) double w[L::W];        // the weight; 0 in padding lanes
    alignas(64) double carried[L::W];  // 1 where the lane carries Mi, else 0
    double* u;  // kPassSteps*W: step (k mod kPassSteps), lane by lane
    double* v;
    bool unit;  // every spin's weight is 1

    using V = typename L::V;

    void terms(const BlockM<L>& m, V& x, V& y) const
    {
        const V weight = L::load(w);
        x = m.Mx;
        y = m.My;
        if (!unit) {
            x = weight * x;
            y = weight * y;
        }
        if (Imag) {
            const V c = L::load(carried);
            x = x - c * (unit ? m.Miy : weight * m.Miy);
            y = y + c * (unit ? m.Mix : weight * m.Mix);
        }
    }

    // Step k's terms of the group's G blocks, summed into the first block's
    // room.
    template <int G>
    static void addGroup(const BlockSignal* s, Index k, const BlockM<L>& m0,
                         const BlockM<L>& m1, const BlockM<L>& m2)
    {
        V x, y, xb, yb;
        s[0].terms(m0, x, y);
        if constexpr (G > 1) {
            s[1].terms(m1, xb, yb);
            x = x + xb;
            y = y + yb;
        }
        if constexpr (G > 2) {
            s[2].terms(m2, xb, yb);
            x = x + xb;
            y = y + yb;
        }
        const Index at = (k % kPassSteps) * L::W;
        L::store(s[0].u + at, x);
        L::store(s[0].v + at, y);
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

// The lanes of W steps' vectors x[0] .. x[W-1], each summed as laneSum sums
// them (lane j with lane j + W/2 first, then by halves again), step t's sum
// in lane t: the same additions of the same numbers, so the same bits, but
// in registers, each level adding the first halves of two vectors' segments
// to their second halves.
template <class L>
inline __attribute__((always_inline)) typename L::V laneSums(const typename L::V* x)
{
    using V = typename L::V;
    static_assert(L::W == 2 || L::W == 4 || L::W == 8, "lanes of 2, 4 or 8");
    if constexpr (L::W == 2) {
        return __builtin_shufflevector(x[0], x[1], 0, 2) +
               __builtin_shufflevector(x[0], x[1], 1, 3);
    } else if constexpr (L::W == 4) {
        V y[2];
        for (int i = 0; i < 2; ++i)
            y[i] = __builtin_shufflevector(x[2 * i], x[2 * i + 1], 0, 1, 4, 5) +
                   __builtin_shufflevector(x[2 * i], x[2 * i + 1], 2, 3, 6, 7);
        return __builtin_shufflevector(y[0], y[1], 0, 2, 4, 6) +
               __builtin_shufflevector(y[0], y[1], 1, 3, 5, 7);
    } else {
        V y[4], z[2];
        for (int i = 0; i < 4; ++i)
            y[i] = __builtin_shufflevector(x[2 * i], x[2 * i + 1], 0, 1, 2, 3, 8, 9, 10, 11) +
                   __builtin_shufflevector(x[2 * i], x[2 * i + 1], 4, 5, 6, 7, 12, 13, 14, 15);
        for (int i = 0; i < 2; ++i)
            z[i] = __builtin_shufflevector(y[2 * i], y[2 * i + 1], 0, 1, 4, 5, 8, 9, 12, 13) +
                   __builtin_shufflevector(y[2 * i], y[2 * i + 1], 2, 3, 6, 7, 10, 11, 14, 15);
        return __builtin_shufflevector(z[0], z[1], 0, 2, 4, 6, 8, 10, 12, 14) +
               __builtin_shufflevector(z[0], z[1], 1, 3, 5, 7, 9, 11, 13, 15);
    }
}

// The group's sums of the pass's steps s0 .. s0+steps-1 (kept in the first
// block's room) into the rows, W steps at a time (laneSums), the steps left
// over lane by lane.
template <class L, bool Imag>
[[gnu::noinline]] void flushBlocks(const BlockSignal<L, Imag>& sums, Index s0, int steps)
{
    using V = typename L::V;
    double* const re = sums.re;
    double* const im = sums.im;
    const auto at = [&](int t) { return ((s0 + Index(t)) % kPassSteps) * L::W; };
    int t = 0;
    for (; t + L::W <= steps; t += L::W) {
        V x[L::W], y[L::W];
        for (int i = 0; i < L::W; ++i) {
            x[i] = L::load(sums.u + at(t + i));
            y[i] = L::load(sums.v + at(t + i));
        }
        L::store(re + s0 + t, L::load(re + s0 + t) + laneSums<L>(x));
        L::store(im + s0 + t, L::load(im + s0 + t) + laneSums<L>(y));
    }
    for (; t < steps; ++t) {
        alignas(64) double tx[L::W], ty[L::W];
        std::memcpy(tx, sums.u + at(t), sizeof tx);
        std::memcpy(ty, sums.v + at(t), sizeof ty);
        re[s0 + t] += laneSum<L>(tx);
        im[s0 + t] += laneSum<L>(ty);
    }
}

// No signal: the step loops leave it out at compile time.
template <class L, bool Imag>
struct NoSignal {
    static constexpr bool kRecord = false;
    template <int G>
    static void addGroup(const NoSignal*, Index, const BlockM<L>&, const BlockM<L>&,
                         const BlockM<L>&)
    {
    }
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

    // Step k's terms of the group's G blocks, each into its own room.
    template <int G>
    static void addGroup(const CoilSignal* s, Index k, const BlockM<L>& m0,
                         const BlockM<L>& m1, const BlockM<L>& m2)
    {
        s[0].add(k, m0);
        if constexpr (G > 1)
            s[1].add(k, m1);
        if constexpr (G > 2)
            s[2].add(k, m2);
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

// The group's sums, kept in the first block's room, into the rows.
template <class L, bool Imag>
void passDone(const BlockSignal<L, Imag>* signals, int, Index s0, int steps)
{
    flushBlocks<L, Imag>(signals[0], s0, steps);
}

template <class L, bool Imag>
void passDone(const NoSignal<L, Imag>*, int, Index, int)
{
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
    BlockSignal<L, Imag> signal{job.signal->re, job.signal->im, {}, {}, pass.u, pass.v, true};
    for (int j = 0; j < L::W; ++j) {
        const bool real = j < b.count;
        signal.w[j] = !real ? 0.0 : job.signal->weight ? job.signal->weight[b.i0 + j] : 1.0;
        signal.carried[j] = real && job.complexM && job.complexM[b.i0 + j] ? 1.0 : 0.0;
        signal.unit = signal.unit && (!real || signal.w[j] == 1.0);
    }
    return signal;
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

}  // namespace bloch::simd
