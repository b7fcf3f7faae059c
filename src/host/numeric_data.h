#pragma once

// Double arrays in either of the host's complex layouts. Built for the
// interleaved interface (MX_HAS_INTERLEAVED_COMPLEX: MATLAB's own layout
// since R2018a, and Octave's), a complex array hands out its values as
// (re, im) pairs; built for the separate interface, as two rows, which a host
// that stores pairs must first make by copying. Everything else in host/
// reads and writes rows of doubles through these.

#include <memory>
#include <vector>

#include "mex.h"

#include "../core/index.h"

#if defined(MX_HAS_INTERLEAVED_COMPLEX) && MX_HAS_INTERLEAVED_COMPLEX
#define HOST_INTERLEAVED_COMPLEX 1
#else
#define HOST_INTERLEAVED_COMPLEX 0
#endif

namespace host {

using bloch::Index;

// Rows gathered out of pairs, kept as long as the reader that asked for them.
class GatheredRows {
public:
    double* row(Index n);

private:
    std::vector<std::unique_ptr<double[]>> rows_;
};

// The first n real (imaginary) parts of a double array, as a row: in place
// where the layout has them so, gathered into `keep` otherwise. imagParts
// gives nullptr for a real array.
const double* realParts(const mxArray* a, Index n, GatheredRows& keep);
const double* imagParts(const mxArray* a, Index n, GatheredRows& keep);

// The values of a double array where the host keeps them, in either layout:
// value k has its real part at re[k * stride] and its imaginary part at
// im[k * stride] (im nullptr for a real array). Taken on the calling thread,
// a view is plain memory that any thread may then read (or, for an array this
// call made, write); nothing is copied.
struct PartsView {
    const double* re = nullptr;
    const double* im = nullptr;
    Index stride = 1;
};
struct PartsOut {
    double* re = nullptr;
    double* im = nullptr;
    Index stride = 1;
};
PartsView partsOf(const mxArray* a);
PartsOut writablePartsOf(mxArray* a);

// A new double array of these dimensions, real or complex, its values unset:
// the caller writes every one (nullptr where the allocation failed: see
// checkedArray). A buffer of several megabytes asks for huge pages where the
// system has them, so that first writing it takes few page faults.
mxArray* newDoubleArray(mwSize ndim, const mwSize* dims, bool complex);

// The real parts of a real double array that this call made, for writing.
double* realValues(mxArray* a);

// Writes values k0 .. k0+n-1 of a double array that this call made: real
// parts from re, and imaginary parts from im where the array is complex
// (im nullptr: zeros).
void writeParts(mxArray* a, Index k0, Index n, const double* re, const double* im);

// Copies values k0 .. k0+n-1 of `from` into `to`, both double arrays of the
// same complexity.
void copyParts(const mxArray* from, mxArray* to, Index k0, Index n);

}  // namespace host
