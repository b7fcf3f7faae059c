#pragma once

// Transmit policies: how the lanes see the RF of step k, through a real gain,
// a complex gain or several channels' gains per lane.
//
// The same rule as block_kernel.h: nothing here may call an inline function
// or template that code built for another instruction set also uses; only
// the lane type, these templates and libm.

#include "ensemble_blocks.h"
#include "pass_rows.h"

namespace bloch::simd {

// A real gain per lane (B1 as a scale; 1 for an ideal transmitter). Where
// every spin's gain is 1 the products are left out (1*rf is rf), and the
// padding lanes see the RF too: their M, zero, stays zero, and their x^2
// (the RF's alone) is no more than any spin's, so no form changes.
template <class L>
struct RealGainLanes {
    using V = typename L::V;
    const double* rfx;
    const double* rfy;
    V a;
    bool unit;  // every spin's gain is 1

    void field(Index k, V& bx, V& by) const
    {
        bx = L::set1(rfx[k]);
        by = L::set1(rfy[k]);
        if (!unit) {
            bx = a * bx;
            by = a * by;
        }
    }
    // The transverse part of the half-angle vector of step j of a pass.
    void halfAngle(const PassRows& r, int j, Index, V, V, V& xx, V& xy) const
    {
        xx = L::set1(r.rx[j]);
        xy = L::set1(r.ry[j]);
        if (!unit) {
            xx = a * xx;
            xy = a * xy;
        }
    }
};

// A complex gain a*(c + i*s) per lane: the RF turned by the gain's phase.
template <class L>
struct ComplexGainLanes {
    using V = typename L::V;
    const double* rfx;
    const double* rfy;
    V a, c, s;

    void field(Index k, V& bx, V& by) const
    {
        const V x = L::set1(rfx[k]);
        const V y = L::set1(rfy[k]);
        bx = a * (c * x - s * y);
        by = a * (s * x + c * y);
    }
    void halfAngle(const PassRows& r, int j, Index, V, V, V& xx, V& xy) const
    {
        const V x = L::set1(r.rx[j]);
        const V y = L::set1(r.ry[j]);
        xx = a * (c * x - s * y);
        xy = a * (s * x + c * y);
    }
};

// Several transmit channels: per channel a complex gain per lane, read from
// the block's gains in lane order (a, c, s for channel 0, then channel 1, ...),
// and the channel's RF rows; summed in channel order from zero, as the scalar
// ChannelGainRf does.
template <class L>
struct ChannelGainLanes {
    using V = typename L::V;
    const double* const* rfx;
    const double* const* rfy;
    Index C;
    const double* g;  // 3*C lane vectors

    void field(Index k, V& bx, V& by) const
    {
        bx = L::set1(0.0);
        by = L::set1(0.0);
        for (Index ch = 0; ch < C; ++ch) {
            const double* gc = g + 3 * ch * L::W;
            const V a = L::load(gc);
            const V c = L::load(gc + L::W);
            const V s = L::load(gc + 2 * L::W);
            const V x = L::set1(rfx[ch][k]);
            const V y = L::set1(rfy[ch][k]);
            bx = bx + a * (c * x - s * y);
            by = by + a * (s * x + c * y);
        }
    }
    // The channels' sum scaled as a whole: the rows of every channel would
    // not fit a pass's stack.
    void halfAngle(const PassRows&, int, Index k, V dt, V pi, V& xx, V& xy) const
    {
        V bx, by;
        field(k, bx, by);
        xx = (bx * dt) * pi;
        xy = (by * dt) * pi;
    }
};

}  // namespace bloch::simd
