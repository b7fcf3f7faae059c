/*
 * Routes each pair-kernel call to the namespace built for the given instruction set. With
 * Isa::Scalar, or without BLOCH_LANE_KERNELS, a call returns with the block and outputs untouched.
 */
#include "pair_lanes.h"

namespace bloch::simd {

// Turns b.psi through steps k0 to k1 - 1 and stores it back, so a run cut into ranges must pass
// them in order, such as 0 to 100, then 100 to 200.
void pairStates(Isa isa, const PairSteps& s, PairBlock& b, Index k0, Index k1)
{
#if defined(BLOCH_LANE_KERNELS)
    switch (isa) {
    case Isa::Sse2: sse2::pairStates(s, b, k0, k1); return;
    case Isa::Avx2: avx2::pairStates(s, b, k0, k1); return;
    case Isa::Avx512: avx512::pairStates(s, b, k0, k1); return;
    case Isa::Scalar: return;
    }
#else
    (void)isa, (void)s, (void)b, (void)k0, (void)k1;
#endif
}

// Carries psi and lambda forward together and adds into the sums, whose first row belongs to step
// k0, not step 0: with four lanes, step k0 + 3 lands at gx + 12.
void pairGradients(Isa isa, const PairSteps& s, PairBlock& b, Index k0, Index k1,
                   const PairSums& sums)
{
#if defined(BLOCH_LANE_KERNELS)
    switch (isa) {
    case Isa::Sse2: sse2::pairGradients(s, b, k0, k1, sums); return;
    case Isa::Avx2: avx2::pairGradients(s, b, k0, k1, sums); return;
    case Isa::Avx512: avx512::pairGradients(s, b, k0, k1, sums); return;
    case Isa::Scalar: return;
    }
#else
    (void)isa, (void)s, (void)b, (void)k0, (void)k1, (void)sums;
#endif
}

void pairTrack(Isa isa, const PairSteps& s, PairBlock& b, Index k0, Index k1, double* track)
{
#if defined(BLOCH_LANE_KERNELS)
    switch (isa) {
    case Isa::Sse2: sse2::pairTrack(s, b, k0, k1, track); return;
    case Isa::Avx2: avx2::pairTrack(s, b, k0, k1, track); return;
    case Isa::Avx512: avx512::pairTrack(s, b, k0, k1, track); return;
    case Isa::Scalar: return;
    }
#else
    (void)isa, (void)s, (void)b, (void)k0, (void)k1, (void)track;
#endif
}

// The track is read-only here, where pairTrack takes it writable.
void pairGradientsBack(Isa isa, const PairSteps& s, PairBlock& b, Index k0, Index k1,
                       const double* track, const PairSums& sums)
{
#if defined(BLOCH_LANE_KERNELS)
    switch (isa) {
    case Isa::Sse2: sse2::pairGradientsBack(s, b, k0, k1, track, sums); return;
    case Isa::Avx2: avx2::pairGradientsBack(s, b, k0, k1, track, sums); return;
    case Isa::Avx512: avx512::pairGradientsBack(s, b, k0, k1, track, sums); return;
    case Isa::Scalar: return;
    }
#else
    (void)isa, (void)s, (void)b, (void)k0, (void)k1, (void)track, (void)sums;
#endif
}

}  // namespace bloch::simd
