#pragma once

// The lane kernels (and their sincos and exp, for tests) as each instruction set's translation unit exports it. Call
// one only where isaSupported() says its set runs on this CPU.

#include "ensemble_blocks.h"

namespace bloch::simd {

namespace sse2 {
void simulateBlocks(const EnsembleBlocks& job);
void precessBlocks(const PrecessionBlocks& job);
void sincosLanes(const double* theta, Index n, double* s, double* c);
void expLanes(const double* x, Index n, double* e);
}
namespace avx2 {
void simulateBlocks(const EnsembleBlocks& job);
void precessBlocks(const PrecessionBlocks& job);
void sincosLanes(const double* theta, Index n, double* s, double* c);
void expLanes(const double* x, Index n, double* e);
}
namespace avx512 {
void simulateBlocks(const EnsembleBlocks& job);
void precessBlocks(const PrecessionBlocks& job);
void sincosLanes(const double* theta, Index n, double* s, double* c);
void expLanes(const double* x, Index n, double* e);
}

}  // namespace bloch::simd
