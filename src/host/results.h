#pragma once

// Results the gateways hand back: new double rows and copies of the spin array
// whose M data the simulators overwrite.

#include <vector>

#include "../core/spin_arrays.h"
#include "../core/vec3.h"
#include "call.h"

namespace host {

// A new 1 x n double row, real or complex.
Owned newRow(Index n, bool complex);

// A new 1 x n row holding `re`, real; or `re` + i*`im`, complex (same lengths).
Owned rowOf(const std::vector<double>& re);
Owned rowOf(const std::vector<double>& re, const std::vector<double>& im);

// A deep copy of a struct array in which field `mField` of every element is an
// array of its own. The host's duplicate may share field data with the
// argument (copy on write happens above the mx layer), so writing the M of a
// plain duplicate through its data pointer would change the caller's variable.
Owned copyWithOwnM(const mxArray* spins, int mField);

// Writes the first three real (or imaginary) parts of field `mField` of
// element i of a copy made by copyWithOwnM.
void writeM(mxArray* copy, Index i, int mField, const bloch::Vec3& M);
void writeImagM(mxArray* copy, Index i, int mField, const bloch::Vec3& Mi);

// The copy of the spin argument that a simulator returns: every element's M
// holds the final magnetisation of that spin (its imaginary parts too, where
// the spin carried them); everything else is as it came in.
Owned spinsAfterPulse(const mxArray* spins, int mField, const bloch::SpinArrays& final);

}  // namespace host
