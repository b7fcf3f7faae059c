#pragma once

// The passes of a group of blocks: each pass's rotations formed, the next
// pass's alongside this pass's turns (the fused loop), then its turns,
// relaxation and signal.
//
// The same rule as block_kernel.h: nothing here may call an inline function
// or template that code built for another instruction set also uses; only
// the lane type, these templates and libm.

#include "block_spins.h"
#include "ensemble_blocks.h"
#include "exact_step.h"
#include "half_angle_step.h"
#include "pass_rows.h"
#include "pass_turns.h"
#include "signal_lanes.h"
#include "step_constants.h"
#include "step_lengths.h"

namespace bloch::simd {

// Every rotation of a pass for one block, on their own (the first pass, and
// where no turns run beside them).
template <class L, class Tx, class Len>
void passRotations(const EnsembleBlocks& job, const StepConstants<L>& k, const Len& len,
                   const PassRows& r, const BlockSpins<L>& p, const Tx& tx, Index s0, int steps,
                   PassTurns<L>& q)
{
    unsigned long long exact = 0;
    const unsigned long long repeat = len.repeats(r);
    for (int j = 0; j < steps; ++j) {
        if ((repeat >> j) & 1)
            continue;
        if (!halfAngleRotation<L, Tx, Len>(k, len, r, p, tx, s0, j, q)) {
            exactRotation<L, Tx, Len>(job, k, len, r, p, tx, s0, j, q);
            exact |= 1ULL << j;
        }
    }
    q.exact = exact;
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
    using V = typename L::V;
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
    const unsigned long long repeat = len.repeats(*g.rows);
    unsigned long long nextRepeat = 0;
    if constexpr (Ahead)
        nextRepeat = len.repeats(*next.rows);
    const bool recordBefore = Sig::kRecord && job.signal->at == SignalAt::BeforeStep;
    const bool recordAfter = Sig::kRecord && job.signal->at == SignalAt::AfterStep;
    for (int j = 0; j < steps; ++j) {
        const Index at = g.rows->at[j];
        if (recordBefore)
            Sig::template addGroup<G>(g.signals, s0 + j, m0, m1, m2);
        each([&](int b, BlockM<L>& m) __attribute__((always_inline)) {
            PassTurns<L>& q = g.q[b];
            HeldTurn<L>& h = held[b];
            const bool off = (rfOff >> j) & 1;
            if (!((repeat >> j) & 1)) {
                h.exact = (q.exact >> j) & 1;
                if (off) {
                    V cm, s, E1, E2;
                    if (h.exact) {
                        cm = q.w[j] - L::set1(1.0);
                        s = q.s[j];
                    } else {
                        halfAngleAboutZ<L>(q.w[j], q.uz[j], cm, s);
                    }
                    len.factors(g.p[b], at, E1, E2);
                    heldPrecession<L>(cm, s, E1, E2, h);
                } else {
                    h.w = q.w[j];
                    h.ux = q.ux[j];
                    h.uy = q.uy[j];
                    h.uz = q.uz[j];
                    if (h.exact)
                        h.s = q.s[j];
                }
            }
            if (off) {
                precessAndRelax<L, Imag>(h, g.p[b], m);
            } else {
                if (h.exact)
                    exactTurn<L, Imag>(h.w, h.s, h.ux, h.uy, h.uz, m);
                else
                    halfAngleTurn<L, Imag>(m, h.w, h.ux, h.uy, h.uz);
                relaxStep<L, Len, Imag>(len, at, g.p[b], m);
            }
            if constexpr (Ahead) {
                if (j >= next.steps || ((nextRepeat >> j) & 1))
                    return;
                if (!halfAngleRotation<L, Tx, Len>(*next.k, len, *next.rows, g.p[b], g.tx[b],
                                                   next.s1, j, q)) {
                    exact[b] |= 1ULL << j;
                    later[b] |= 1ULL << j;
                }
            }
        });
        if (recordAfter)
            Sig::template addGroup<G>(g.signals, s0 + j, m0, m1, m2);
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
template <class L, class Tx, class Len>
void exactRotations(const EnsembleBlocks& job, const StepConstants<L>& k, const Len& len,
                    const PassRows& r, const BlockSpins<L>& p, const Tx& tx, Index s0,
                    unsigned long long pending, PassTurns<L>& q)
{
    for (unsigned long long left = pending; left; left &= left - 1)
        exactRotation<L, Tx, Len>(job, k, len, r, p, tx, s0, __builtin_ctzll(left), q);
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
                exactRotations<L, Tx, Len>(job, k, len, *nextRows, g.p[b], g.tx[b], s1,
                                           pending[b], turns[b]);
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

}  // namespace bloch::simd
