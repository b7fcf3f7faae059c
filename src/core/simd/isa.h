#pragma once

// The instruction sets the lane kernels are built for. One binary carries a
// kernel per set, each compiled with only that set's flags, and picks the
// widest the CPU in hand supports when a call runs; everything else, other
// architectures included, takes the scalar loop.

namespace bloch::simd {

enum class Isa {
    Scalar,  // the reference loop, one spin at a time
    Sse2,    // 2 doubles per lane vector
    Avx2,    // 4 doubles, with FMA (the vectorised sincos needs it)
    Avx512,  // 8 doubles, AVX-512F
};

// Every value, narrowest first, for loops over the sets (tests, benchmarks).
constexpr Isa kAllIsas[] = {Isa::Scalar, Isa::Sse2, Isa::Avx2, Isa::Avx512};

const char* isaName(Isa isa);

// Spins carried at once by one lane vector of the set; 1 for Scalar.
int laneWidth(Isa isa);

// Built into this binary and executable on this CPU (and enabled by the OS).
bool isaSupported(Isa isa);

// The widest supported set; what the simulators use.
Isa fastestIsa();

}  // namespace bloch::simd
