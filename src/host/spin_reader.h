#pragma once

// Spin records into the plain per-spin arrays the step loops run on. Every
// value is read and validated here, once per call, before any result exists.

#include "../core/spin_arrays.h"
#include "records.h"

namespace host {

// The spin fields in their positional order; by-position readers need this
// order, by-name readers use the names.
enum SpinField { kR, kM, kCs, kT1, kT2, kM0, kB1, kB0, kRS };
#define HOST_SPIN_FIELDS {"r", "M", "cs", "T1", "T2", "M0", "B1", "B0"}

struct SpinReading {
    bool relaxation = true;     // read T1, T2, M0
    bool mainField = true;      // read B0
    bool imaginaryM = false;    // carry the imaginary parts of a complex M
};

// Fills r, M, cs and, as `reading` says, T1, T2, M0, B0 and the imaginary
// vectors; quantities not read stay 0.
void readSpins(const Records& spins, const SpinReading& reading, bloch::SpinArrays& out);

// The real part of the first value of a scalar field, for every spin.
std::vector<double> readScalarField(const Records& spins, int field);

}  // namespace host
