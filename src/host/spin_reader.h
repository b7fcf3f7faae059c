#pragma once

// Spin records into the plain per-spin arrays the step loops run on. Every
// value is read and validated here, once per call, before any result exists.

#include "../core/spin_arrays.h"
#include "../core/spin_fields.h"
#include "../core/spin_reading.h"
#include "records.h"
#include "spin_records.h"

namespace host {

// The spin fields in their positional order (core/spin_fields.h); by-position
// readers need this order, by-name readers use the names.
using bloch::SpinField;
using bloch::kR;
using bloch::kM;
using bloch::kCs;
using bloch::kT1;
using bloch::kT2;
using bloch::kM0;
using bloch::kB1;
using bloch::kB0;
using bloch::kRS;
using bloch::kV;
using bloch::kD;

// How a function reads its spins (core/spin_reading.h); the struct readers
// name Complex's and Channels' gains readComplexGains and readChannelGains.
using bloch::SpinReading;
using bloch::Transmit;

// Fills r, M, cs and, as `reading` says, T1, T2, M0, B0 and the imaginary
// vectors, then the optional fields the records have (v, D); quantities not
// read stay 0, optional ones not read or all at rest empty.
void readSpins(const SpinRecords& spins, const SpinReading& reading, bloch::SpinArrays& out);

// The real part of the first value of a scalar field, for every spin.
std::vector<double> readScalarField(const Records& spins, int field);

}  // namespace host
