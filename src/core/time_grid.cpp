#include "time_grid.h"

#include <cmath>

#include "simd/fast_ensemble.h"

namespace bloch {

RfComponents makeRfComponents(const double* RFamp, const double* RFphase, Index N)
{
    RfComponents rf{std::vector<double>(N), std::vector<double>(N)};
    double* c = rf.rfx.data();
    double* s = rf.rfy.data();
    // cos and sin of every phase in SIMD lanes where the CPU has them (within
    // 1 ulp of libm's, and exactly 1 and 0 for phase 0, so that RF on the real
    // axis stays there), through libm otherwise.
    if (!simd::sincosLanes(RFphase, N, s, c, simd::fastestIsa())) {
        for (Index k = 0; k < N; ++k) {
            c[k] = std::cos(RFphase[k]);
            s[k] = std::sin(RFphase[k]);
        }
    }
    for (Index k = 0; k < N; ++k) {
        c[k] = RFamp[k] * c[k];
        s[k] = RFamp[k] * s[k];
    }
    return rf;
}

}  // namespace bloch
