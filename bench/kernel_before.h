#pragma once

// The kernel as it stood (bench/kernel_before.cmake), one entry per
// instruction set of the list, each built from its own generated unit: call
// one only where isaSupported() says its set runs here.

#include "core/simd/ensemble_blocks.h"
#include "core/simd/isa.h"

namespace bloch::simd::before {

#define BLOCH_BEFORE_OF(Enum, set, ...)              \
    namespace set {                                  \
    void simulateBlocks(const EnsembleBlocks& job); \
    }
BLOCH_LANE_SETS(BLOCH_BEFORE_OF)
#undef BLOCH_BEFORE_OF

}  // namespace bloch::simd::before
