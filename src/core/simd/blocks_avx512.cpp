// The lane kernels for AVX-512F (eight spins per vector). This unit alone is
// built with -mavx512f; it runs only where the CPU has the set.

#include "block_kernel.h"
#include "lane_entries.h"
#include "lane_exp.h"
#include "lane_sincos.h"
#include "lanes_avx512.h"
#include "precession_kernel.h"

namespace bloch::simd::avx512 {

void simulateBlocks(const EnsembleBlocks& job) { bloch::simd::runBlocks<Lanes>(job); }

void precessBlocks(const PrecessionBlocks& job) { bloch::simd::precessBlocks<Lanes>(job); }

void sincosLanes(const double* theta, Index n, double* s, double* c)
{
    bloch::simd::sincosLanes<Lanes>(theta, n, s, c);
}

void expLanes(const double* x, Index n, double* e) { bloch::simd::expLanes<Lanes>(x, n, e); }

}  // namespace bloch::simd::avx512
