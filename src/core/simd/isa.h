#pragma once

// The instruction sets the lane kernels are built for (isa_list.h). One
// binary carries a kernel per set, each compiled with only that set's flags,
// and picks the widest the CPU in hand supports when a call runs; everything
// else, other architectures included, takes the scalar loop.

#include "isa_list.h"

namespace bloch::simd {

// Scalar, the reference loop, one spin at a time; then the listed sets,
// narrowest first.
enum class Isa {
    Scalar,
#define BLOCH_ISA_ENUM(Enum, ...) Enum,
    BLOCH_LANE_SETS(BLOCH_ISA_ENUM)
#undef BLOCH_ISA_ENUM
};

// Every value, narrowest first, for loops over the sets (tests, benchmarks).
constexpr Isa kAllIsas[] = {
    Isa::Scalar,
#define BLOCH_ISA_VALUE(Enum, ...) Isa::Enum,
    BLOCH_LANE_SETS(BLOCH_ISA_VALUE)
#undef BLOCH_ISA_VALUE
};

// The listed sets alone, narrowest first.
constexpr Isa kLaneIsas[] = {
#define BLOCH_ISA_VALUE(Enum, ...) Isa::Enum,
    BLOCH_LANE_SETS(BLOCH_ISA_VALUE)
#undef BLOCH_ISA_VALUE
};

const char* isaName(Isa isa);

// Spins carried at once by one lane vector of the set; 1 for Scalar.
int laneWidth(Isa isa);

// Built into this binary and executable on this CPU (and enabled by the OS).
bool isaSupported(Isa isa);

// The widest supported set; what the simulators use. The environment
// variable BLOCH_LANES, set to a set's name (or "scalar"), caps it at that
// set, so that every path can be run and compared on one machine.
Isa fastestIsa();

}  // namespace bloch::simd
