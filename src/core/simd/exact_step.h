#pragma once

// The exact form of a step: larger steps in the scalar step's order of
// operations with the lanes' sincos, about z where the RF is off.
//
// The same rule as block_kernel.h: nothing here may call an inline function
// or template that code built for another instruction set also uses; only
// the lane type, these templates and libm.

#include <cfloat>

#include "block_spins.h"
#include "ensemble_blocks.h"
#include "lane_sincos.h"
#include "pass_rows.h"
#include "pass_turns.h"
#include "scaled_field.h"
#include "step_constants.h"

namespace bloch::simd {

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

// The z field of step j of a pass (step `step`) for one block, at the
// positions its length policy gives it.
template <class L, class Len>
inline __attribute__((always_inline)) typename L::V blockFieldZ(const EnsembleBlocks& job,
                                                                const Len& len,
                                                                const PassRows& r, Index step,
                                                                int j, const BlockSpins<L>& p)
{
    typename L::V x, y, z;
    len.exactPositions(p, r, j, x, y, z);
    const typename L::V bz = (((p.cs + x * L::set1(job.Gx[step])) + y * L::set1(job.Gy[step])) +
                              z * L::set1(job.Gz[step])) +
                             p.B0;
    return job.common ? bz + L::set1(job.common[step]) : bz;
}

// The field of step j of a pass for one block.
template <class L, class Tx, class Len>
inline __attribute__((always_inline)) void blockField(const EnsembleBlocks& job, const Len& len,
                                                      const PassRows& r, Index step, int j,
                                                      const BlockSpins<L>& p, const Tx& tx,
                                                      typename L::V& bx, typename L::V& by,
                                                      typename L::V& bz)
{
    bz = blockFieldZ<L, Len>(job, len, r, step, j, p);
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

// The exact form's cos, sin and axis of step j from the step's unscaled
// field, in the scalar step's order of operations. With the RF off, a
// precession about z: with bx = by = 0 the general step has b = sqrt(bz*bz)
// = |bz| exactly and n = (0, 0, sign bz), so sin(theta)*nz is
// sin(-2*pi*bz*dt), and the step is the turn by theta = -2*pi*bz*dt about z
// (but for |bz| beyond 1e154 Hz or below 1e-154 Hz, where bz*bz leaves the
// double range). bz = 0 gives c = 1, s = 0 and M unchanged.
template <class L, class Tx, class Len>
inline __attribute__((always_inline)) void exactRotation(const EnsembleBlocks& job, const StepConstants<L>& k,
                                     const Len& len, const PassRows& r, const BlockSpins<L>& p,
                                     const Tx& tx, Index s0, int j, PassTurns<L>& q)
{
    using V = typename L::V;
    const Index step = s0 + j;
    if ((r.rfOff >> j) & 1) {
        laneSincos<L>(exactAngle<L>(k, blockFieldZ<L, Len>(job, len, r, step, j, p), r.dt[j]),
                      q.s[j], q.w[j]);
        return;
    }
    V bx, by, bz;
    blockField<L, Tx, Len>(job, len, r, step, j, p, tx, bx, by, bz);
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

// The exact form's turn by cos c and sin s about the axis n, in the scalar
// step's order of operations: steps with the RF on (a step with the RF off
// turns about z, as held by the turns: precessAndRelax).
template <class L, bool Imag>
inline __attribute__((always_inline)) void exactTurn(typename L::V c, typename L::V s,
                                                     typename L::V nx, typename L::V ny,
                                                     typename L::V nz, BlockM<L>& m)
{
    using V = typename L::V;
    const V omc = L::set1(1.0) - c;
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

}  // namespace bloch::simd
