// The kernel as it stood, for sse2 (two doubles per vector): built with
// -msse2 alone, as the toolbox's own unit for the set is, and run only where
// the CPU has the set.

#include "block_kernel.h"
#include "core/simd/lanes_sse2.h"
#include "kernel_before.h"

namespace bloch::simd::before::sse2 {

void simulateBlocks(const EnsembleBlocks& job) { runBlocks<bloch::simd::sse2::Lanes>(job); }

}  // namespace bloch::simd::before::sse2
