#pragma once

// A block of W spins, one spin per lane: what stays fixed through the steps,
// its magnetisation, and how both are loaded from the job and stored back.
//
// The same rule as block_kernel.h: nothing here may call an inline function
// or template that code built for another instruction set also uses; only
// the lane type, these templates and libm.

#include <cmath>

#include "../constants.h"
#include "ensemble_blocks.h"
#include "lane_loads.h"

namespace bloch::simd {

// What stays fixed for a block through all steps. Its relaxation factors are
// E1 and E2 where the steps are equal; where lengths repeat
// (EnsembleBlocks::offsetsInTable), the factors of distinct length d stand at
// relax + d*3*W (W of E1, W of E2, then W of the offsets' share of the
// half-angle vector, pi*(cs*dt) + pi*(B0*dt)); where they repeat little, the
// lanes form each step's factors from T1 and T2 (Inf past the last spin).
// Where the steps are equal, xoff holds the offsets' share. A block that
// moves (some lane's velocity not zero) holds its velocities; a still one
// zeros, unused.
template <class L>
struct BlockSpins {
    typename L::V x, y, z, cs, B0, M0, E1, E2;
    typename L::V xoff;
    typename L::V T1, T2;
    double shortestT;  // the least T1 or T2 of the block's spins
    const double* relax;
    typename L::V vx, vy, vz;
    bool moving;
};

// Whether some spin of the `count` from i0 on moves.
template <class L>
bool blockMoves(const EnsembleBlocks& job, Index i0, int count)
{
    if (!job.vx)
        return false;
    for (int j = 0; j < count; ++j)
        if (job.vx[i0 + j] != 0.0 || job.vy[i0 + j] != 0.0 || job.vz[i0 + j] != 0.0)
            return true;
    return false;
}

// The magnetisation of a block; the imaginary vector only where carried.
template <class L>
struct BlockM {
    typename L::V Mx, My, Mz;
    typename L::V Mix, Miy, Miz;
};

// A block as the step loop takes it in: the spins, their magnetisation and
// how they see the RF. The loop keeps the magnetisation apart, in registers.
template <class L, class Tx>
struct Lane {
    BlockSpins<L> p;
    BlockM<L> m;
    Tx tx;
};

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
    b.p.moving = blockMoves<L>(job, i0, count);
    b.p.vx = b.p.moving ? loadLanes<L>(job.vx + i0, count, 0.0) : L::set1(0.0);
    b.p.vy = b.p.moving ? loadLanes<L>(job.vy + i0, count, 0.0) : L::set1(0.0);
    b.p.vz = b.p.moving ? loadLanes<L>(job.vz + i0, count, 0.0) : L::set1(0.0);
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

}  // namespace bloch::simd
