#pragma once

// The step loop of a group of blocks in which some spin walks (random_walk.h):
// after every step each walking lane moves by its Gaussian displacement, so
// the next step's rotation depends on where the step before left it, and the
// pass loop's rotations formed ahead (and a step's rotation held for the steps
// that repeat it) do not apply. Here each step's rotation is formed as the
// pass loop forms it, by the same functions on the same numbers, then turned,
// relaxed and recorded; the lanes of still spins therefore come out as the
// pass loop would give them, to the bit. The draws are walk_normals.h's,
// those of the scalar loop to the bit, and so are the positions:
// x + sqrt((2*D)*dt)*g, lane by lane.
//
// The same rule as block_kernel.h: nothing here may call an inline function
// or template that code built for another instruction set also uses; only
// the lane type, these templates and libm.

#include <cstdint>

#include "block_spins.h"
#include "ensemble_blocks.h"
#include "exact_step.h"
#include "half_angle_step.h"
#include "pass_rows.h"
#include "pass_turns.h"
#include "signal_lanes.h"
#include "step_constants.h"
#include "step_lengths.h"
#include "walk_normals.h"

namespace bloch::simd {

// What a block's walk needs: 2*D per lane (0 in still and padding lanes),
// which lanes walk, and where the block stands in the call.
template <class L>
struct BlockWalk {
    typename L::V twoD;
    WalkWords<L> walking;  // all ones in the lanes that walk
    Index i0 = 0;          // the block's first spin in the job
    int count = 0;
    bool any = false;
};

template <class L>
BlockWalk<L> blockWalk(const EnsembleBlocks& job, const LoadedBlock<L>& b)
{
    BlockWalk<L> w;
    w.i0 = b.i0;
    w.count = b.count;
    alignas(64) double twoD[L::W];
    alignas(64) std::uint64_t walking[L::W];
    for (int j = 0; j < L::W; ++j) {
        const bool walks = job.diffusion && j < b.count && job.diffusion[b.i0 + j] > 0.0;
        twoD[j] = walks ? 2.0 * job.diffusion[b.i0 + j] : 0.0;
        walking[j] = walks ? ~std::uint64_t(0) : 0;
        w.any = w.any || walks;
    }
    w.twoD = L::load(twoD);
    std::memcpy(&w.walking, walking, sizeof w.walking);
    return w;
}

// The block's walking lanes moved by their displacements of step `step` of
// the call, a step of length dt.
template <class L>
inline __attribute__((always_inline)) void walkBlock(const EnsembleBlocks& job,
                                                     const BlockWalk<L>& w, Index step,
                                                     double dt, BlockSpins<L>& p)
{
    using V = typename L::V;
    V g0, g1, g2;
    walkDraw<L>(job.seed, std::uint64_t(job.first + w.i0), std::uint64_t(step), g0, g1, g2);
    const V spread = L::sqrt(w.twoD * L::set1(dt));
    p.x = walkSelect<L>(w.walking, p.x + spread * g0, p.x);
    p.y = walkSelect<L>(w.walking, p.y + spread * g1, p.y);
    p.z = walkSelect<L>(w.walking, p.z + spread * g2, p.z);
}

// Step k's signal terms of the group's G blocks, as the pass loop adds them.
template <class L, class Sig>
inline __attribute__((always_inline)) void addTerms(const Sig* signals, int G, Index k,
                                                    const BlockM<L>* m)
{
    switch (G) {
    case 1: Sig::template addGroup<1>(signals, k, m[0], m[0], m[0]); break;
    case 2: Sig::template addGroup<2>(signals, k, m[0], m[1], m[0]); break;
    default: Sig::template addGroup<3>(signals, k, m[0], m[1], m[2]); break;
    }
}

template <class L, class Tx, class Len, bool Imag, class Sig>
void walkGroup(const EnsembleBlocks& job, Lane<L, Tx>* group, const Sig* signals, int G,
               const BlockWalk<L>* walks)
{
    const StepConstants<L> k;
    const Len len(job);
    BlockSpins<L> p[kBlocksAtOnce];
    BlockM<L> m[kBlocksAtOnce];
    for (int b = 0; b < G; ++b) {
        p[b] = group[b].p;
        m[b] = group[b].m;
    }
    const bool recordBefore = Sig::kRecord && job.signal->at == SignalAt::BeforeStep;
    const bool recordAfter = Sig::kRecord && job.signal->at == SignalAt::AfterStep;
    PassRows rows;
    PassTurns<L> q;
    for (Index s0 = 0; s0 < job.N; s0 += kPassSteps) {
        const int steps = job.N - s0 < kPassSteps ? int(job.N - s0) : kPassSteps;
        passRows<L, Len>(job, len, s0, steps, rows);
        for (int j = 0; j < steps; ++j) {
            if (recordBefore)
                addTerms<L, Sig>(signals, G, s0 + j, m);
            const bool off = (rows.rfOff >> j) & 1;
            for (int b = 0; b < G; ++b) {
                const Tx& tx = group[b].tx;
                const bool exact = !halfAngleRotation<L, Tx, Len>(k, len, rows, p[b], tx, s0, j, q);
                if (exact)
                    exactRotation<L, Tx, Len>(job, k, len, rows, p[b], tx, s0, j, q);
                if (off) {
                    // A precession about z, turned and relaxed in one, as
                    // the pass loop takes it.
                    typename L::V cm, s, E1, E2;
                    if (exact) {
                        cm = q.w[j] - L::set1(1.0);
                        s = q.s[j];
                    } else {
                        halfAngleAboutZ<L>(q.w[j], q.uz[j], cm, s);
                    }
                    len.factors(p[b], rows.at[j], E1, E2);
                    HeldTurn<L> h;
                    heldPrecession<L>(cm, s, E1, E2, h);
                    precessAndRelax<L, Imag>(h, p[b], m[b]);
                } else {
                    if (exact)
                        exactTurn<L, Imag>(q.w[j], q.s[j], q.ux[j], q.uy[j], q.uz[j], m[b]);
                    else
                        halfAngleTurn<L, Imag>(m[b], q.w[j], q.ux[j], q.uy[j], q.uz[j]);
                    relaxStep<L, Len, Imag>(len, rows.at[j], p[b], m[b]);
                }
                if (walks[b].any)
                    walkBlock<L>(job, walks[b], job.firstStep + s0 + j, rows.dt[j], p[b]);
            }
            if (recordAfter)
                addTerms<L, Sig>(signals, G, s0 + j, m);
        }
        passDone<L, Imag>(signals, G, s0, steps);
    }
    for (int b = 0; b < G; ++b) {
        group[b].m = m[b];
        if (!walks[b].any)
            continue;
        storeLanes<L>(job.walkedX + walks[b].i0, walks[b].count, p[b].x);
        storeLanes<L>(job.walkedY + walks[b].i0, walks[b].count, p[b].y);
        storeLanes<L>(job.walkedZ + walks[b].i0, walks[b].count, p[b].z);
    }
}

}  // namespace bloch::simd
