#pragma once

// The lane kernels (and their sincos, for tests) as each instruction set's translation unit exports it. Call
// one only where isaSupported() says its set runs on this CPU.

#include "ensemble_blocks.h"

namespace bloch::simd {

namespace sse2 {
void simulateBlocks(const EnsembleBlocks& job);
void precessBlocks(const PrecessionBlocks& job);
void sincosLanes(const double* theta, Index n, double* s, double* c);
}
namespace avx2 {
void simulateBlocks(const EnsembleBlocks& job);
void precessBlocks(const PrecessionBlocks& job);
void sincosLanes(const double* theta, Index n, double* s, double* c);
}
namespace avx512 {
void simulateBlocks(const EnsembleBlocks& job);
void precessBlocks(const PrecessionBlocks& job);
void sincosLanes(const double* theta, Index n, double* s, double* c);
}

}  // namespace bloch::simd
