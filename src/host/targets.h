#pragma once

// The target spinors of the RF designer: a cell array with one row per scale
// factor and one column per offset, each element holding two numbers,
// T_up then T_down (a real element has zero imaginary parts). Read once and
// validated as a whole, so the design loop never touches the host.

#include <vector>

#include "../core/spinor.h"
#include "call.h"

namespace host {

// Argument k must be a rows x cols cell array; returns its elements in
// column-major order, element (i, o) at i + o*rows. `layout` says in messages
// what the rows and columns stand for.
std::vector<bloch::Spinor> readTargets(const Call& call, int k, const char* name, Index rows,
                                       Index cols, const char* layout);

}  // namespace host
