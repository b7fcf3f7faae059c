#pragma once

// Length policies: each step's length and the relaxation it brings, for
// equal steps, steps of a few lengths (a table per block) and steps of
// lengths that repeat little (the lanes' exp).
//
// The same rule as block_kernel.h: nothing here may call an inline function
// or template that code built for another instruction set also uses; only
// the lane type, these templates and libm.

#include <cstdint>

#include "block_spins.h"
#include "ensemble_blocks.h"
#include "lane_exp.h"
#include "pass_rows.h"

namespace bloch::simd {

// Where a still block is in every step, for the length policies below: at
// r. Its steps that repeat the one before take that one's rotation.
template <class L>
struct AtRest {
    using V = typename L::V;
    static constexpr bool kMoving = false;
    // The positions of step j, for the half-angle form and the exact one.
    void positions(const BlockSpins<L>& p, const PassRows&, int, V& x, V& y, V& z) const
    {
        x = p.x;
        y = p.y;
        z = p.z;
    }
    void exactPositions(const BlockSpins<L>& p, const PassRows&, int, V& x, V& y, V& z) const
    {
        x = p.x;
        y = p.y;
        z = p.z;
    }
    unsigned long long repeats(const PassRows& r) const { return r.repeat; }
};

// How long each step lasts, as the step loop reads it: length(k), dt(k) in
// lanes, each block's offsets scaled by pi*dt and its relaxation factors.
//
// Equal steps: one length for the run, broadcast once; the scaled offsets
// formed once per block (loadBlock).
template <class L>
struct EqualLengths : AtRest<L> {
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
struct MixedLengths : AtRest<L> {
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

// A block that moves, on the steps of length policy Len: in step j at
// r + v*t, t the step's middle (core/spin_path.h), fused for the half-angle
// form and in the scalar loop's order of operations for the exact one. A
// step repeats the one before for it only where neither has a gradient, so
// that its position adds nothing to either field: elsewhere the position,
// and so the rotation, changes from step to step.
template <class L, class Len>
struct Moving : Len {
    using V = typename L::V;
    using Len::Len;
    static constexpr bool kMoving = true;
    void positions(const BlockSpins<L>& p, const PassRows& r, int j, V& x, V& y, V& z) const
    {
        const V t = L::set1(r.tm[j]);
        x = L::mulAdd(p.vx, t, p.x);
        y = L::mulAdd(p.vy, t, p.y);
        z = L::mulAdd(p.vz, t, p.z);
    }
    void exactPositions(const BlockSpins<L>& p, const PassRows& r, int j, V& x, V& y, V& z) const
    {
        const V t = L::set1(r.tm[j]);
        x = p.x + p.vx * t;
        y = p.y + p.vy * t;
        z = p.z + p.vz * t;
    }
    unsigned long long repeats(const PassRows& r) const { return r.repeat & r.noGradient; }
};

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

}  // namespace bloch::simd
