#pragma once

// Free precession for W spins at once, one spin per lane, in the polar form of
// PrecessionBlocks. Phase, magnitude and Mz go through the steps with the same
// operations in the same order as the scalar recorder, so they come out the
// same to the bit; only the signal's cos and sin are vectorised, and those
// differ from libm's by about 1 ulp. The final Cartesian M takes libm's cos
// and sin, as the scalar recorder does. Moving spins' positions take the
// lanes' fused multiply-add (where the set has one), so their phase agrees
// with the scalar recorder's to rounding.
//
// The same rule as block_kernel.h: only the lane type, these templates and
// libm.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "../constants.h"
#include "ensemble_blocks.h"
#include "lane_loads.h"
#include "walk_normals.h"

namespace bloch::simd {

// A block of moving spins (Moving) takes each step's offset at the spins'
// positions in the step's middle, r + v*t (core/spin_path.h). With Walks,
// the walking lanes move after every step (SpinBlocks::diffusion), as the
// scalar recorder moves them, to the bit, r + v*t taken from where they have
// got to.
template <class L, bool Moving, bool Walks>
void precessBlock(const PrecessionBlocks& job, Index i0, int count)
{
    using V = typename L::V;
    alignas(64) double phi0[L::W], a0[L::W], E1[L::W], E2[L::W], rest[L::W];
    for (int j = 0; j < L::W; ++j) {
        const bool real = j < count;
        const double mx = real ? job.Mx[i0 + j] : 0.0;
        const double my = real ? job.My[i0 + j] : 0.0;
        phi0[j] = std::atan2(my, mx);
        a0[j] = std::sqrt(mx * mx + my * my);
        // makeRelaxFactors spelled out (it is shared with baseline code).
        E1[j] = real ? std::exp(-(job.dt / job.T1[i0 + j])) : 1.0;
        E2[j] = real ? std::exp(-(job.dt / job.T2[i0 + j])) : 1.0;
        // The recovery's fixed term, as the scalar recorder forms it each step.
        rest[j] = real ? (1.0 - E1[j]) * job.M0[i0 + j] : 0.0;
    }
    V x = loadLanes<L>(job.x + i0, count, 0.0);
    V y = loadLanes<L>(job.y + i0, count, 0.0);
    V z = loadLanes<L>(job.z + i0, count, 0.0);
    alignas(64) double twoD[L::W];
    alignas(64) std::uint64_t walking[L::W];
    for (int j = 0; j < L::W; ++j) {
        const bool w = Walks && j < count && job.diffusion[i0 + j] > 0.0;
        twoD[j] = w ? 2.0 * job.diffusion[i0 + j] : 0.0;
        walking[j] = w ? ~std::uint64_t(0) : 0;
    }
    WalkWords<L> walkingLanes;
    std::memcpy(&walkingLanes, walking, sizeof walkingLanes);
    const V twoDLanes = L::load(twoD);
    const auto walk = [&](Index k, double dt) __attribute__((always_inline)) {
        V g0, g1, g2;
        walkDraw<L>(job.seed, std::uint64_t(job.first + i0), std::uint64_t(k), g0, g1, g2);
        const V spread = L::sqrt(twoDLanes * L::set1(dt));
        x = walkSelect<L>(walkingLanes, x + spread * g0, x);
        y = walkSelect<L>(walkingLanes, y + spread * g1, y);
        z = walkSelect<L>(walkingLanes, z + spread * g2, z);
    };
    const V cs = loadLanes<L>(job.cs + i0, count, 0.0);
    V vx{}, vy{}, vz{};
    if (Moving) {
        vx = loadLanes<L>(job.vx + i0, count, 0.0);
        vy = loadLanes<L>(job.vy + i0, count, 0.0);
        vz = loadLanes<L>(job.vz + i0, count, 0.0);
    }
    const V e1 = L::load(E1);
    const V e2 = L::load(E2);
    const V recovered = L::load(rest);
    // The phase step per Hz of offset, formed as the scalar recorder forms it.
    const V turn = L::set1((-2.0 * kPi) * job.dt);
    V phi = L::load(phi0);
    V a = L::load(a0);
    V Mz = loadLanes<L>(job.Mz + i0, count, 0.0);

    // Where the steps differ in length, each step's phase step and factors
    // are those of its length: the same operations on the numbers the equal
    // steps form once, (1 - E1)*M0 included.
    const double* relax = job.lengthOf ? job.relax + (i0 / L::W) * job.D * (2 * L::W) : nullptr;
    const V one = L::set1(1.0);
    const V m0 = loadLanes<L>(job.M0 + i0, count, 0.0);

    for (Index k = 0; k < job.N; ++k) {
        V s, c;
        L::sincos(phi, s, c);
        alignas(64) double ac[L::W], as[L::W];
        L::store(ac, a * c);
        L::store(as, a * s);
        // Spin order within the block; blocks come in spin order.
        double sx = job.sx[k];
        double sy = job.sy[k];
        for (int j = 0; j < count; ++j) {
            sx += ac[j];
            sy += as[j];
        }
        job.sx[k] = sx;
        job.sy[k] = sy;

        V df;
        if (Moving) {
            const V t = L::set1(job.tmid[k]);
            df = ((cs + L::mulAdd(vx, t, x) * L::set1(job.Gx[k])) +
                  L::mulAdd(vy, t, y) * L::set1(job.Gy[k])) +
                 L::mulAdd(vz, t, z) * L::set1(job.Gz[k]);
        } else {
            df = ((cs + x * L::set1(job.Gx[k])) + y * L::set1(job.Gy[k])) +
                 z * L::set1(job.Gz[k]);
        }
        if (job.common)
            df = df + L::set1(job.common[k]);
        if (!relax) {
            phi = phi + turn * df;
            a = a * e2;
            Mz = Mz * e1 + recovered;
            if (Walks)
                walk(k, job.dt);
            continue;
        }
        const Index d = job.lengthOf[k];
        const double* e = relax + d * (2 * L::W);
        const V E1 = L::load(e);
        phi = phi + L::set1((-2.0 * kPi) * job.lengths[d]) * df;
        a = a * L::load(e + L::W);
        Mz = Mz * E1 + (one - E1) * m0;
        if (Walks)
            walk(k, job.lengths[d]);
    }

    alignas(64) double phiEnd[L::W], aEnd[L::W];
    L::store(phiEnd, phi);
    L::store(aEnd, a);
    for (int j = 0; j < count; ++j) {
        job.Mx[i0 + j] = aEnd[j] * std::cos(phiEnd[j]);
        job.My[i0 + j] = aEnd[j] * std::sin(phiEnd[j]);
    }
    storeLanes<L>(job.Mz + i0, count, Mz);
}

// Every spin, W at a time, in spin order; with N = 0 only the round trip
// through the polar form.
template <class L>
void precessBlocks(const PrecessionBlocks& job)
{
    for (Index i0 = 0; i0 < job.n; i0 += L::W) {
        const Index left = job.n - i0;
        const int count = left < Index(L::W) ? int(left) : L::W;
        bool moving = false;
        for (int j = 0; j < count && job.vx; ++j)
            moving = moving || job.vx[i0 + j] != 0.0 || job.vy[i0 + j] != 0.0 ||
                     job.vz[i0 + j] != 0.0;
        bool walks = false;
        for (int j = 0; j < count && job.diffusion; ++j)
            walks = walks || job.diffusion[i0 + j] > 0.0;
        if (moving && walks)
            precessBlock<L, true, true>(job, i0, count);
        else if (moving)
            precessBlock<L, true, false>(job, i0, count);
        else if (walks)
            precessBlock<L, false, true>(job, i0, count);
        else
            precessBlock<L, false, false>(job, i0, count);
    }
}

}  // namespace bloch::simd
