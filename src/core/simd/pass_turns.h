#pragma once

// Each block's rotations of a pass, formed ahead of its turns.
//
// The same rule as block_kernel.h: nothing here may call an inline function
// or template that code built for another instruction set also uses; only
// the lane type, these templates and libm.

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
// RF is on, the axis n in u.
template <class L>
struct HeldTurn {
    typename L::V w, ux, uy, uz, s;
    bool exact;
};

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
