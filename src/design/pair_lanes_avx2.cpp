// The design's pair kernels for AVX2 with FMA (four pairs per vector). This unit alone is built
// with -mavx2 -mfma; it runs only where the CPU has the set.

#include "../core/simd/lanes_avx2.h"
#include "pair_lanes_kernel.h"

namespace bloch::simd::avx2 {

void pairStates(const PairSteps& s, PairBlock& b, Index k0, Index k1)
{
    pair_lanes::pairStates<Lanes>(s, b, k0, k1);
}

void pairGradients(const PairSteps& s, PairBlock& b, Index k0, Index k1, const PairSums& sums)
{
    pair_lanes::pairGradients<Lanes>(s, b, k0, k1, sums);
}

void pairTrack(const PairSteps& s, PairBlock& b, Index k0, Index k1, double* track)
{
    pair_lanes::pairTrack<Lanes>(s, b, k0, k1, track);
}

void pairGradientsBack(const PairSteps& s, PairBlock& b, Index k0, Index k1, const double* track,
                       const PairSums& sums)
{
    pair_lanes::pairGradientsBack<Lanes>(s, b, k0, k1, track, sums);
}

}  // namespace bloch::simd::avx2
