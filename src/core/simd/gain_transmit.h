#pragma once

// The scalar transmit policy for LaneGains (see ensemble_loop.h for what a
// policy is): the reference the lane kernels are checked against, and the
// fallback where they cannot run. It forms the field exactly as the lanes do.

#include "../time_grid.h"
#include "ensemble_blocks.h"

namespace bloch::simd {

struct GainRf {
    const double* rfx;
    const double* rfy;
    double a, c, s;
    bool turned;  // the gain has a phase: c != 1 or s != 0

    void operator()(Index k, double& bx, double& by) const
    {
        if (turned) {
            bx = a * (c * rfx[k] - s * rfy[k]);
            by = a * (s * rfx[k] + c * rfy[k]);
        } else {
            bx = a * rfx[k];
            by = a * rfy[k];
        }
    }
};

struct GainTransmit {
    const PulseSteps& pulse;
    LaneGains gain;

    GainRf forSpin(Index i) const
    {
        const double a = gain.a ? gain.a[i] : 1.0;
        if (!gain.c)
            return {pulse.rfx, pulse.rfy, a, 1.0, 0.0, false};
        const double c = gain.c[i];
        const double s = gain.s[i];
        return {pulse.rfx, pulse.rfy, a, c, s, c != 1.0 || s != 0.0};
    }
};

// Several channels (see ChannelRows): the field summed over channels in
// channel order from zero, each channel's RF in Cartesian form times the
// spin's complex gain to it, exactly as the lanes form it.
struct ChannelGainRf {
    const ChannelRows& rows;
    const double* a;  // this spin's gain to channel 0; channel ch at [ch*n]
    const double* c;
    const double* s;
    Index n;

    void operator()(Index k, double& bx, double& by) const
    {
        bx = 0.0;
        by = 0.0;
        for (Index ch = 0; ch < rows.C; ++ch) {
            const double x = rows.rfx[ch][k];
            const double y = rows.rfy[ch][k];
            const double g = a[ch * n], gc = c[ch * n], gs = s[ch * n];
            bx += g * (gc * x - gs * y);
            by += g * (gs * x + gc * y);
        }
    }
};

struct ChannelGainTransmit {
    const ChannelRows& rows;
    LaneGains gain;  // C values per spin, channel after channel
    Index n;         // spins

    ChannelGainRf forSpin(Index i) const
    {
        return {rows, gain.a + i, gain.c + i, gain.s + i, n};
    }
};

}  // namespace bloch::simd
