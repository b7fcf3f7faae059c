/*
 * Turns each channel's RF into Cartesian rows and regroups the polar gains by channel, leaving
 * rows_ pointing into the object's own vectors.
 */
#include "channel_lanes.h"

#include <cmath>

namespace bloch::simd {

ChannelLanes::ChannelLanes(const double* const* RFamp, const double* const* RFphase, Index C,
                           Index N, const double* a, const double* phi, Index n)
    : ga_(n * C), gc_(n * C), gs_(n * C), laneGains_(3 * C * kMaxLanes * kBlocksAtOnce)
{
    for (Index ch = 0; ch < C; ++ch)
        rf_.push_back(makeRfComponents(RFamp[ch], RFphase[ch], N));
    // Pointers are taken only after rf_ stops growing, since reallocation could invalidate them.
    for (const RfComponents& r : rf_) {
        rfx_.push_back(r.rfx.data());
        rfy_.push_back(r.rfy.data());
    }
    for (Index i = 0; i < n; ++i)
        for (Index ch = 0; ch < C; ++ch) {
            // With C = 2 and n = 4, spin 1's channel 1 moves from a[3] to ga_[5].
            ga_[ch * n + i] = a[i * C + ch];
            gc_[ch * n + i] = std::cos(phi[i * C + ch]);
            gs_[ch * n + i] = std::sin(phi[i * C + ch]);
        }
    rows_ = {C, rfx_.data(), rfy_.data(), laneGains_.data()};
}

}  // namespace bloch::simd
