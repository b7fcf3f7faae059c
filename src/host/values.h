#pragma once

// Plain numeric arguments: scalars, vectors and waveform rows, validated like
// record fields. `name` is how the help text calls the argument.

#include "../core/vec3.h"
#include "call.h"
#include "message_text.h"
#include "physical_values.h"

namespace host {

// A full (not sparse) double array, real or complex.
bool isRealDouble(const mxArray* a);

// Argument k must be a double array: returns it.
const mxArray* doubleArgument(const Call& call, int k, const char* name);

// The real part of the first value of argument k.
double scalarArgument(const Call& call, int k, const char* name);

// The real parts of argument k, at least `needed` of them (nullptr if 0).
const double* realArgument(const Call& call, int k, const char* name, Index needed,
                           const char* what = nullptr);

// Refuses a waveform with a NaN or infinite sample among its n:
// "<where> has NaN at sample k (of n), finite samples are needed", `part`
// (" in its imaginary part", or "") said after the sample.
void expectFiniteSamples(const Call& call, const double* v, Index n, const char* where,
                         const char* part = "");

// The real parts of waveform argument k, at least `needed` of them, each
// finite.
const double* samplesArgument(const Call& call, int k, const char* name, Index needed,
                              const char* what = nullptr);

// The same, refused (naming the argument and the value) where `check` refuses
// it; -0 comes back as +0.
double checkedScalarArgument(const Call& call, int k, const char* name,
                             ValueCheck (*check)(double));

// The column count of argument k, as a step count N is taken from a row.
Index columnsArgument(const Call& call, int k, const char* name);

// A waveform is a row: its column count is its step count. Loaded from a text
// file it comes as a column, which is one step (as its column count says);
// that stays so, with a warning "Function:columnWaveform" saying how to give
// the waveform as a row. `name` is how the user calls the waveform and `step`
// what it is counted in.
void warnIfColumn(const Call& call, const mxArray* waveform, const char* name, const char* what);

// The real parts of the first three values of argument k, e.g. a position r
// or a magnetisation M.
bloch::Vec3 vec3Argument(const Call& call, int k, const char* name);

// The imaginary parts of argument k, or nullptr when it is real.
const double* imagArgument(const Call& call, int k);

// An integer count or flag given as a double: truncated towards zero, and
// rejected when it is not finite.
long long truncatedArgument(const Call& call, int k, const char* name);

}  // namespace host
