#pragma once

// Rigid motion of the whole object as the option 'Motion', m of the ensemble
// functions and recorders: a struct with
//   t  1 x K sample times, s from the start of the call, strictly increasing,
//   d  3 x K translations, in the gradients' unit of position,
//   R  (optional) 3 x 3 x K rotations about the origin, orthonormal with
//      determinant 1 (each within 1e-6); absent or empty: none,
// every value a finite real double (see core/bulk_motion.h).

#include "../core/bulk_motion.h"
#include "call.h"

namespace host {

// Argument k's motion. Refused: not a struct ("notStruct"), not one element
// ("badShape"), t or d missing ("missingField"), a field not a real full
// double array ("notDouble"), of another size ("badShape"), with a NaN or
// infinite value ("notFinite", naming the sample), t not strictly increasing
// ("notIncreasing"), a sample of R no rotation ("notRotation").
bloch::BulkMotion readMotion(const Call& call, int k);

// The pulse as the spins of a moving object see it (core/bulk_motion.h),
// under the motion at argument k; k < 0 (the option not given): the pulse
// as it stands, its steps pointing where the pulse's do.
bloch::MovedPulse movedPulse(const Call& call, int k, const bloch::PulseSteps& pulse);

}  // namespace host
