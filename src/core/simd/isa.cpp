/*
 * Picks the instruction set for a run by starting at the widest one the environment allows and
 * stepping down until the CPU supports one, with names and widths read from a table built from the
 * same list as the enum.
 */
#include "isa.h"

#include <cstdlib>
#include <cstring>

namespace bloch::simd {

namespace {

struct Listed {
    const char* name;
    int lanes;
};

// By Isa's value: Scalar, then the listed sets.
constexpr Listed kListed[] = {
    {"scalar", 1},
#define BLOCH_ISA_LISTED(Enum, set, lanes, ...) {#set, lanes},
    BLOCH_LANE_SETS(BLOCH_ISA_LISTED)
#undef BLOCH_ISA_LISTED
};

const Listed& listed(Isa isa) { return kListed[static_cast<int>(isa)]; }

// The set BLOCH_LANES names, or the widest listed where it is unset or
// names none.
Isa widestAllowed()
{
    const char* named = std::getenv("BLOCH_LANES");
    if (named)
        for (Isa isa : kAllIsas)
            if (std::strcmp(named, listed(isa).name) == 0)
                return isa;
    return kAllIsas[sizeof kAllIsas / sizeof kAllIsas[0] - 1];
}

}  // namespace

const char* isaName(Isa isa) { return listed(isa).name; }

int laneWidth(Isa isa) { return listed(isa).lanes; }

bool isaSupported(Isa isa)
{
    // Answered before the conditional block, so Scalar holds even in builds with no lane kernels.
    if (isa == Isa::Scalar)
        return true;
#if defined(BLOCH_LANE_KERNELS)
    __builtin_cpu_init();
    switch (isa) {
#define BLOCH_ISA_SUPPORTED(Enum, set, lanes, flags, supported) \
    case Isa::Enum: return supported;
        BLOCH_LANE_SETS(BLOCH_ISA_SUPPORTED)
#undef BLOCH_ISA_SUPPORTED
    case Isa::Scalar: break;
    }
#endif
    return false;
}

Isa fastestIsa()
{
    // The cap is a starting point, not a demand: with BLOCH_LANES=avx2, k starts at 2 and tries
    // Avx2, then Sse2, then falls through to Scalar.
    for (int k = static_cast<int>(widestAllowed()); k > 0; --k)
        if (isaSupported(static_cast<Isa>(k)))
            return static_cast<Isa>(k);
    return Isa::Scalar;
}

}  // namespace bloch::simd
