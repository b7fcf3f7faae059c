#pragma once

// Each block's rotations of a pass, formed ahead of its turns.
//
// The same rule as block_kernel.h: nothing here may call an inline function
// or template that code built for another instruction set also uses; only
// the lane type, these templates and libm.

#include "block_spins.h"
#include "pass_rows.h"

namespace bloch::simd {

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
// RF is on, the axis n in u. As held by the turns, a step with the RF off
// (a precession about z in every lane, whichever form) holds its relaxation
// too (heldPrecession).
template <class L>
struct HeldTurn {
    typename L::V w, ux, uy, uz, s;
    bool exact;
};

// A step with the RF off as the turns hold it, from its turn about z by
// cos(theta) - 1 = cm and sin(theta) = s and its relaxation factors:
// w = E2*cm, s = E2*s, E1 in ux and E2 in uy, so that repeated steps take
// the turn and the relaxation in nine operations on M. The turn goes by
// cos - 1, not cos, so that a small turn's rounding stays as small as the
// turn (the half-angle form's own rounding), not an ulp of M a step.
template <class L>
inline __attribute__((always_inline)) void heldPrecession(typename L::V cm, typename L::V s,
                                                          typename L::V E1, typename L::V E2,
                                                          HeldTurn<L>& h)
{
    h.w = E2 * cm;
    h.s = E2 * s;
    h.ux = E1;
    h.uy = E2;
}

// cos(theta) - 1 and sin(theta) of a half-angle step with the RF off: its
// quaternion is (w, 0, 0, uz) (the RF's part of x is zero in every lane),
// whose turn is that about z by cos - 1 = -2*uz^2, sin = 2*w*uz.
template <class L>
inline __attribute__((always_inline)) void halfAngleAboutZ(typename L::V w, typename L::V uz,
                                                           typename L::V& cm, typename L::V& s)
{
    const typename L::V u2z = uz + uz;
    cm = -(u2z * uz);
    s = w * u2z;
}

// M turned about z and relaxed by a held precession: x + (cm*x - s*y) and
// y + (s*x + cm*y), each scaled by E2, and Mz relaxed as relaxLanes relaxes
// it.
template <class L, bool Imag>
inline __attribute__((always_inline)) void precessAndRelax(const HeldTurn<L>& h,
                                                           const BlockSpins<L>& p, BlockM<L>& m)
{
    using V = typename L::V;
    const auto turn = [&](V& X, V& Y, V& Z) __attribute__((always_inline)) {
        const V x = X, y = Y;
        X = L::mulAdd(h.uy, x, L::mulSub(h.w, x, h.s * y));
        Y = L::mulAdd(h.uy, y, L::mulAdd(h.s, x, h.w * y));
        Z = (Z - p.M0) * h.ux + p.M0;
    };
    turn(m.Mx, m.My, m.Mz);
    if (Imag)
        turn(m.Mix, m.Miy, m.Miz);
}

// A block's rotations of a pass, step j's in slot j; none in the slot of a
// step that repeats the one before, which the turns take from the rotation
// they hold.
template <class L>
struct PassTurns {
    typename L::V w[kPassSteps], ux[kPassSteps], uy[kPassSteps], uz[kPassSteps], s[kPassSteps];
    unsigned long long exact;  // bit j: step j of the pass takes the exact form
    HeldTurn<L> held;          // the rotation of the last step turned
};

}  // namespace bloch::simd
