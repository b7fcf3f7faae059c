/*
 * Routes a block of pairs to the kernel table of the instruction set named at run time, so that
 * callers built in baseline code never touch the per-set units directly.
 */
#include "pair_lanes.h"

namespace bloch::simd {

namespace {

// By Isa's value: none for Scalar, then each listed set's unit.
#if defined(BLOCH_LANE_KERNELS)
const PairKernels* const kKernelsOf[] = {
    nullptr,
#define BLOCH_PAIR_KERNELS_ADDRESS(Enum, set, ...) &set::kPairKernels,
    BLOCH_LANE_SETS(BLOCH_PAIR_KERNELS_ADDRESS)
#undef BLOCH_PAIR_KERNELS_ADDRESS
};
#endif

const PairKernels* kernelsOf(Isa isa)
{
#if defined(BLOCH_LANE_KERNELS)
    // Isa's number is the index, unchecked: Scalar must be 0 and the sets numbered in the order of
    // BLOCH_LANE_SETS, or a call lands in another set's code.
    return kKernelsOf[static_cast<int>(isa)];
#else
    (void)isa;
    return nullptr;
#endif
}

}  // namespace

void pairStates(Isa isa, const PairSteps& s, PairBlock& b, Index k0, Index k1)
{
    // With no table the block's psi keeps its old values, so the caller must carry those pairs
    // itself.
    if (const PairKernels* k = kernelsOf(isa))
        k->pairStates(s, b, k0, k1);
}

void pairGradients(Isa isa, const PairSteps& s, PairBlock& b, Index k0, Index k1,
                   const PairSums& sums)
{
    if (const PairKernels* k = kernelsOf(isa))
        k->pairGradients(s, b, k0, k1, sums);
}

void pairTrack(Isa isa, const PairSteps& s, PairBlock& b, Index k0, Index k1, double* track)
{
    if (const PairKernels* k = kernelsOf(isa))
        k->pairTrack(s, b, k0, k1, track);
}

void pairGradientsBack(Isa isa, const PairSteps& s, PairBlock& b, Index k0, Index k1,
                       const double* track, const PairSums& sums)
{
    if (const PairKernels* k = kernelsOf(isa))
        k->pairGradientsBack(s, b, k0, k1, track, sums);
}

}  // namespace bloch::simd
