#pragma once

// The lane kernel as each instruction set's translation unit exports it. Call
// one only where isaSupported() says its set runs on this CPU.

#include "ensemble_blocks.h"

namespace bloch::simd {

namespace sse2 {
void simulateBlocks(const EnsembleBlocks& job);
void precessBlocks(const PrecessionBlocks& job);
}
namespace avx2 {
void simulateBlocks(const EnsembleBlocks& job);
void precessBlocks(const PrecessionBlocks& job);
}
namespace avx512 {
void simulateBlocks(const EnsembleBlocks& job);
void precessBlocks(const PrecessionBlocks& job);
}

}  // namespace bloch::simd
