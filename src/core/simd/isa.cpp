#include "isa.h"

namespace bloch::simd {

const char* isaName(Isa isa)
{
    switch (isa) {
    case Isa::Sse2: return "sse2";
    case Isa::Avx2: return "avx2";
    case Isa::Avx512: return "avx512";
    case Isa::Scalar: break;
    }
    return "scalar";
}

int laneWidth(Isa isa)
{
    switch (isa) {
    case Isa::Sse2: return 2;
    case Isa::Avx2: return 4;
    case Isa::Avx512: return 8;
    case Isa::Scalar: break;
    }
    return 1;
}

bool isaSupported(Isa isa)
{
    if (isa == Isa::Scalar)
        return true;
#if defined(BLOCH_LANE_KERNELS)
    // The CPU's features as the OS enables them: AVX state must also be saved
    // by the kernel, which these checks include.
    __builtin_cpu_init();
    switch (isa) {
    case Isa::Sse2: return __builtin_cpu_supports("sse2");
    case Isa::Avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case Isa::Avx512: return __builtin_cpu_supports("avx512f");
    case Isa::Scalar: break;
    }
#endif
    return false;
}

Isa fastestIsa()
{
    const Isa widestFirst[] = {Isa::Avx512, Isa::Avx2, Isa::Sse2};
    for (Isa isa : widestFirst)
        if (isaSupported(isa))
            return isa;
    return Isa::Scalar;
}

}  // namespace bloch::simd
