#pragma once

#include <cstddef>

namespace bloch {

// Counts of spins, steps and samples. Never narrowed: a 32-bit count would wrap
// on large ensembles and index the wrong memory.
using Index = std::size_t;

}  // namespace bloch
