#pragma once

// The spins an RF design serves and where each should end: a grid of RF
// scale factors by frequency offsets, one target spinor per pair. Plain
// pointers, so that the host layer can fill it from a call's arguments and
// the design kernels read it without knowing where it came from.

#include "index.h"
#include "spinor.h"

namespace bloch {

// Pair (i, o) has scale factor sc[i] and offset f[o], and its target at
// targets[i + o*Ks], the column-major order of a Ks x Kf cell array.
struct DesignGrid {
    const double* f = nullptr;   // offsets, Hz
    Index Kf = 0;
    const double* sc = nullptr;  // RF scale factors
    Index Ks = 0;
    const Spinor* targets = nullptr;
};

}  // namespace bloch
