#pragma once

// The kernel as it stood, one entry per instruction set (before_<set>.cpp):
// call one only where isaSupported() says its set runs here.

#include "core/simd/ensemble_blocks.h"

namespace bloch::simd::before {

namespace sse2 {
void simulateBlocks(const EnsembleBlocks& job);
}
namespace avx2 {
void simulateBlocks(const EnsembleBlocks& job);
}
namespace avx512 {
void simulateBlocks(const EnsembleBlocks& job);
}

}  // namespace bloch::simd::before
