#pragma once

// The lane kernels (and their sincos and exp, for tests) as each instruction set's
// unit exports them: lane_kernels.cpp, compiled once per set of isa_list.h.

#include "ensemble_blocks.h"
#include "isa.h"

namespace bloch::simd {

struct LaneKernels {
    void (*simulateBlocks)(const EnsembleBlocks& job);
    void (*precessBlocks)(const PrecessionBlocks& job);
    void (*sincosLanes)(const double* theta, Index n, double* s, double* c);
    void (*expLanes)(const double* x, Index n, double* e);
};

#define BLOCH_LANE_KERNELS_OF(Enum, set, ...) \
    namespace set {                           \
    extern const LaneKernels kLaneKernels;    \
    }
BLOCH_LANE_SETS(BLOCH_LANE_KERNELS_OF)
#undef BLOCH_LANE_KERNELS_OF

// The kernels of `isa`'s unit; null for Scalar and where the lane kernels
// are not built. Call them only where isaSupported(isa).
const LaneKernels* laneKernels(Isa isa);

}  // namespace bloch::simd
