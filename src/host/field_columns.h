#pragma once

// One field of every element of a struct array at once, read or written in
// one pass. Octave keeps a struct array as one column of values per field;
// its native form (host/native) goes down such a column without an array
// wrapper per element. The other hosts read element by element through the
// mx calls, and answer false to the class check and the write, which their
// callers then do element by element (field_columns.cpp).
//
// Only plain values are taken: a full real double array with enough values.
// At the first element that holds anything else, a read says false and a
// write changes nothing, so that the caller goes element by element, takes
// what is unusual there and words what is wrong exactly as it would.

#include "call.h"

namespace host {

// Values 0 .. width-1 of field `field` of each of the n elements of struct
// `s`, element after element: value k of element i into out[i * width + k].
// False (out partly written) where an element's value is missing, not a full
// real double array, or holds fewer than `width` values.
bool readPlainColumn(const mxArray* s, int field, Index n, Index width, double* out);

// Whether the host knows the class of every element's value of field
// `field` (no value is an object of a class the mx layer cannot name, which
// hostCanCopy would have to try). False says only that some element must be
// asked on its own.
bool knownClassColumn(const mxArray* s, int field, Index n);

// Gives each of the n elements of `s`, a struct array this call duplicated,
// a fresh value of field `field`: a real double array of the shape of the
// value it holds, with values[i * width + k] as value k of element i. False,
// with nothing changed, where an element's value is not a real double array
// of exactly `width` values.
bool writePlainColumn(mxArray* s, int field, Index n, Index width, const double* values);

}  // namespace host
