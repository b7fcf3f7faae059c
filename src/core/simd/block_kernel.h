#pragma once

// The ensemble step loop for W spins at once, one spin per lane: the
// rotate-and-relax step of rotation_step.h, the same rotation to rounding.
// Steps that turn by at most 90 degrees take a half-angle (quaternion) form
// with polynomial cos and sin that needs no square root, division or range
// reduction; larger ones take the scalar step's own order of operations with
// a vectorised sincos. Written once over a lane type L and compiled once per
// instruction set, each in its own translation unit (lane_kernels.cpp). L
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
// The parts, each a separate idea: a block's spins and magnetisation
// (block_spins.h); the passes' shared rows (pass_rows.h); how the lanes see
// the RF (transmit_lanes.h), record the signal (signal_lanes.h) and take
// each step's length and relaxation (step_lengths.h); the half-angle form
// (half_angle_step.h) and the exact form (exact_step.h) of a step's
// rotation, held per pass (pass_turns.h); the passes and their fused loop of
// turns (pass_loop.h), and the step loop of groups in which spins walk
// (walk_loop.h). This file chooses the policies for each group of blocks
// and runs the groups.
//
// Nothing here may call an inline function or template that code built for
// another instruction set also uses (see ensemble_blocks.h): only the lane
// type, these templates and libm.

#include "block_spins.h"
#include "ensemble_blocks.h"
#include "pass_loop.h"
#include "pass_rows.h"
#include "signal_lanes.h"
#include "step_lengths.h"
#include "transmit_lanes.h"
#include "walk_loop.h"

namespace bloch::simd {

// Groups of blocks: how they see the RF, what they record, which lengths.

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

// A group of moving blocks takes Len as Moving; a still one Len as it is
// (runBlocks keeps the two apart).
template <class L, class Tx, class Len, bool Imag, class Sig>
void stepGroupMoving(const EnsembleBlocks& job, Lane<L, Tx>* group, const Sig* signals, int G,
                     const PassRows* table)
{
    if (group[0].p.moving)
        stepGroupOf<L, Tx, Moving<L, Len>, Imag, Sig>(job, group, signals, G, table);
    else
        stepGroupOf<L, Tx, Len, Imag, Sig>(job, group, signals, G, table);
}

// The same for a group in which spins walk (walk_loop.h).
template <class L, class Tx, class Len, bool Imag, class Sig>
void walkGroupMoving(const EnsembleBlocks& job, Lane<L, Tx>* group, const Sig* signals, int G,
                     const BlockWalk<L>* walks)
{
    if (group[0].p.moving)
        walkGroup<L, Tx, Moving<L, Len>, Imag, Sig>(job, group, signals, G, walks);
    else
        walkGroup<L, Tx, Len, Imag, Sig>(job, group, signals, G, walks);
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
    BlockWalk<L> walks[kBlocksAtOnce];
    bool walk = false;
    for (int g = 0; g < G && job.diffusion; ++g) {
        walks[g] = blockWalk<L>(job, blocks[g]);
        walk = walk || walks[g].any;
    }
    if (walk && !job.lengthOf)
        walkGroupMoving<L, Tx, EqualLengths<L>, Imag, Sig>(job, group, signals, G, walks);
    else if (walk && job.offsetsInTable)
        walkGroupMoving<L, Tx, MixedLengths<L>, Imag, Sig>(job, group, signals, G, walks);
    else if (walk)
        walkGroupMoving<L, Tx, DistinctLengths<L>, Imag, Sig>(job, group, signals, G, walks);
    else if (!job.lengthOf)
        stepGroupMoving<L, Tx, EqualLengths<L>, Imag, Sig>(job, group, signals, G, table);
    else if (job.offsetsInTable)
        stepGroupMoving<L, Tx, MixedLengths<L>, Imag, Sig>(job, group, signals, G, table);
    else
        stepGroupMoving<L, Tx, DistinctLengths<L>, Imag, Sig>(job, group, signals, G, table);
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
        for (int b = 0; b < G; ++b) {
            bool unit = true;
            for (int j = 0; j < blocks[b].count; ++j)
                unit = unit && a[b][j] == 1.0;
            tx[b] = {job.rfx, job.rfy, L::load(a[b]), unit};
        }
        runGroupWith<L>(job, blocks, tx, G, table);
    }
}

// Every spin through the pulse, W at a time and kBlocksAtOnce blocks at once,
// a group's blocks all moving or all still (so that still blocks keep their
// repeated steps' rotations); with N = 0 nothing changes. Where no spin
// moves, the groups are those of kBlocksAtOnce blocks from spin 0.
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
    const auto countAt = [&](Index b0) {
        const Index left = job.n - b0;
        return left < Index(L::W) ? int(left) : L::W;
    };
    for (Index b0 = 0; b0 < job.n;) {
        LoadedBlock<L> blocks[kBlocksAtOnce];
        const bool moving = blockMoves<L>(job, b0, countAt(b0));
        int G = 0;
        for (; b0 < job.n && G < kBlocksAtOnce && blockMoves<L>(job, b0, countAt(b0)) == moving;
             b0 += L::W, ++G)
            loadBlock<L>(job, b0, countAt(b0), blocks[G]);
        runGroup<L>(job, blocks, G, table);
        for (int g = 0; g < G; ++g)
            storeBlock<L>(job, blocks[g]);
    }
    delete[] table;
}

}  // namespace bloch::simd
