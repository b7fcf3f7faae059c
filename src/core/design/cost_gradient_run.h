#pragma once

// RfCostGradient's cost and gradient (cost_gradient.h) with the pairs
// carried W at a time in the lanes of the widest instruction set and split
// over threads. The pairs are independent given the waveform, so they go in
// fixed chunks (pairsPerChunk: the pair and step counts alone set them);
// each chunk sums its pairs' R^2 and gradient terms in pair order (lanes:
// each step's lane sums in lane order), and the chunks' sums are added
// pairwise along a tree fixed by the chunk count (core/pairwise_sum.h). So
// the cost and the gradient are the same to the bit for every thread count,
// and agree with designCostGradient, which sums pair after pair, to rounding.
//
// A chunk takes each block of W pairs through two passes: the state alone
// to its end spinor (so R and the costate's start are known), then the
// costate, adding the gradient terms. Up to 2048 steps (with 8 lanes) the
// state pass keeps the block's state before every step, some 0.5 MB at most,
// and the costate goes back from the target at the end over it, one
// rotation a step. Longer waveforms keep nothing per step: state and
// costate go forward together, each step's rotation formed once for both,
// in runs of steps, all the chunk's blocks through one run before the next,
// so that the lane sums of a run stay in the first-level cache.

#include "../chunk_runner.h"
#include "../simd/isa.h"
#include "cost_gradient.h"

namespace bloch {

struct DesignRun {
    unsigned threads = 1;  // counting the calling thread; 0: usableCores()
    RunHooks hooks;        // asked on the calling thread only
    // Scalar: each chunk's pairs through pairOverlapGradient, one by one.
    simd::Isa isa = simd::fastestIsa();
};

// Pairs per chunk for a waveform of N steps: some 2^16 pair-steps (a few
// hundred microseconds in lanes, so that even a few thousand pairs keep
// fifteen threads busy to the end), from 8 pairs (a whole block in every
// lane width) to 1024, a power of two.
Index pairsPerChunk(Index N);

// designCostGradient over `grid` on the run's threads and lanes; g as
// there (every entry overwritten; g.x null: the cost alone). Interrupted
// where the run's stop check says so, g then partway.
double designCostGradientRun(const Samples& w, const DesignGrid& grid, double dt, double mu,
                             const Gradient& g, const DesignRun& run);

}  // namespace bloch
