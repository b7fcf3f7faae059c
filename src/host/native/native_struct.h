#pragma once

// A struct array's columns of field values as Octave holds them, for reading
// or replacing a whole field at once (native_columns.cpp); the arrays
// themselves are native_array.cpp's. Seen only by code that sees Octave's
// headers too.

#include <octave/Cell.h>
#include <octave/oct-map.h>

#include "mxtypes.h"

struct mxArray_tag;

namespace native {

// The column of field `field` of struct `a` as mxGetFieldByNumber reads it,
// element by element; nullptr where `a` is no struct or this call has set
// a value of that field in it.
const Cell* fieldColumn(const mxArray_tag* a, int field);

// Replaces the column of field `field` of `a`, a struct this call made or
// duplicated, with `values` (one per element). False, with nothing changed,
// where `a` is no such struct or `values` has another size.
bool replaceFieldColumn(mxArray_tag* a, int field, const Cell& values);

// The class the mx calls report for `v`.
mxClassID classIdOf(const octave_value& v);

}  // namespace native
