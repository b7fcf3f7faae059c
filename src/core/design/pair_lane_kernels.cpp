// The design's pair kernels of one instruction set. This unit is compiled once
// per set of core/simd/isa_list.h, each time with that set's flags alone and
// BLOCH_LANE_SET naming it; each runs only where the CPU has the set.

#include "../simd/lane_set.h"

#include BLOCH_LANE_HEADER

#include "pair_lanes_kernel.h"

namespace bloch::simd::BLOCH_LANE_SET {

static_assert(Lanes::W == lane_set::kListedLanes, "the lanes of isa_list.h");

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

extern const PairKernels kPairKernels = {pairStates, pairGradients, pairTrack, pairGradientsBack};

}  // namespace bloch::simd::BLOCH_LANE_SET
