// The lane kernels of one instruction set. This unit is compiled once per set
// of isa_list.h, each time with that set's flags alone and BLOCH_LANE_SET
// naming it; each runs only where the CPU has the set.

#include "lane_set.h"

#include BLOCH_LANE_HEADER

#include "block_kernel.h"
#include "lane_entries.h"
#include "lane_exp.h"
#include "lane_sincos.h"
#include "precession_kernel.h"

namespace bloch::simd::BLOCH_LANE_SET {

static_assert(Lanes::W == lane_set::kListedLanes, "the lanes of isa_list.h");

void simulateBlocks(const EnsembleBlocks& job) { bloch::simd::runBlocks<Lanes>(job); }

void precessBlocks(const PrecessionBlocks& job) { bloch::simd::precessBlocks<Lanes>(job); }

void sincosLanes(const double* theta, Index n, double* s, double* c)
{
    bloch::simd::sincosLanes<Lanes>(theta, n, s, c);
}

void expLanes(const double* x, Index n, double* e) { bloch::simd::expLanes<Lanes>(x, n, e); }

extern const LaneKernels kLaneKernels = {simulateBlocks, precessBlocks, sincosLanes, expLanes};

}  // namespace bloch::simd::BLOCH_LANE_SET
