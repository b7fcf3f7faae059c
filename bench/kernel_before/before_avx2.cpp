// The kernel as it stood, for avx2 (four doubles per vector, with FMA): built with
// -mavx2 -mfma alone, as the toolbox's own unit for the set is, and run only where
// the CPU has the set.

#include "block_kernel.h"
#include "core/simd/lanes_avx2.h"
#include "kernel_before.h"

namespace bloch::simd::before::avx2 {

void simulateBlocks(const EnsembleBlocks& job) { runBlocks<bloch::simd::avx2::Lanes>(job); }

}  // namespace bloch::simd::before::avx2
