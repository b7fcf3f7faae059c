#pragma once

// Pieces of error messages about host values: their class, their size, the
// names they carry. Each writes into a caller's buffer, always terminated.

#include <cstddef>

#include "mex.h"

namespace host {

// "double", "sparse double", "cell", "legacy" (a class object's own name).
void describeClass(char* out, std::size_t size, const mxArray* a);

// Every size of `a`: "2 x 3", "1 x 1 x 40".
void describeSize(char* out, std::size_t size, const mxArray* a);

// A name as given, or its first bytes up to a whole UTF-8 character followed
// by "..." when it is longer than `most` bytes, so that a message keeps room
// for what follows the name and never cuts a character in two.
void shortName(char* out, std::size_t size, const char* name, std::size_t most = 63);

}  // namespace host
