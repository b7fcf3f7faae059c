#pragma once

// Results the gateways hand back: new double rows and copies of the spin array
// whose M data the simulators overwrite.

#include <vector>

#include "../core/spin_arrays.h"
#include "call.h"
#include "spin_records.h"

namespace host {

// A new 1 x n double row, real or complex.
Owned newRow(Index n, bool complex);

// A new 1 x n row holding `re`, real; or `re` + i*`im`, complex (same lengths).
Owned rowOf(const std::vector<double>& re);
// A real matrix of `rows` rows from its values column by column.
Owned matrixOf(Index rows, const std::vector<double>& values);
Owned rowOf(const std::vector<double>& re, const std::vector<double>& im);
// A complex matrix of `rows` rows from its values column by column.
Owned matrixOf(Index rows, const std::vector<double>& re, const std::vector<double>& im);

// The copy of the spin argument that a simulator returns: every element gets
// a fresh M, of the shape and complexity it came in, holding the final
// magnetisation of that spin in its first three real parts (and imaginary
// parts, where the spin carried them) and everything else as it came in. The
// fields the copy shares with the argument are never written.
Owned spinsAfterPulse(const SpinRecords& spins, const bloch::SpinArrays& final);

}  // namespace host
