// The kernel as it stood, for avx512 (eight doubles per vector): built with
// -mavx512f alone, as the toolbox's own unit for the set is, and run only where
// the CPU has the set.

#include "block_kernel.h"
#include "core/simd/lanes_avx512.h"
#include "kernel_before.h"

namespace bloch::simd::before::avx512 {

void simulateBlocks(const EnsembleBlocks& job) { runBlocks<bloch::simd::avx512::Lanes>(job); }

}  // namespace bloch::simd::before::avx512
