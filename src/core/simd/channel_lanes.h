#pragma once

// Several transmit channels as the lane kernels take them (ChannelRows):
// each channel's RF in Cartesian form, formed once per call and shared by
// all spins, and the spins' gains channel after channel, a with the cos and
// sin of the phase. Baseline code: the kernels read only the plain arrays.

#include <vector>

#include "../index.h"
#include "../time_grid.h"
#include "ensemble_blocks.h"

namespace bloch::simd {

class ChannelLanes {
public:
    // C channels of N steps, channel c playing RFamp[c], RFphase[c]; a and
    // phi hold each of the n spins' C sensitivities in polar form, spin
    // after spin.
    ChannelLanes(const double* const* RFamp, const double* const* RFphase, Index C, Index N,
                 const double* a, const double* phi, Index n);
    ChannelLanes(const ChannelLanes&) = delete;
    ChannelLanes& operator=(const ChannelLanes&) = delete;

    const ChannelRows* rows() const { return &rows_; }
    LaneGains gains() const { return {ga_.data(), gc_.data(), gs_.data()}; }

private:
    std::vector<RfComponents> rf_;
    std::vector<const double*> rfx_, rfy_;
    std::vector<double> ga_, gc_, gs_, laneGains_;
    ChannelRows rows_;
};

}  // namespace bloch::simd
