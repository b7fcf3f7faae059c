#pragma once

// One iteration of the RF designer: a gradient pass for every pair of a
// scale factor and an offset, in the order scale factor outer, offset inner,
// each pass on the waveform as the passes before it left it (passes are not
// averaged: the result depends on this order), then the amplitude limit on
// every sample.

#include "../design_grid.h"
#include "../index.h"
#include "../stop_check.h"
#include "pair_pass.h"
#include "spinor.h"

namespace bloch {

// Sets every sample of magnitude above `limit` to that magnitude, keeping its
// phase; samples at or below the limit are untouched.
void limitAmplitude(const Waveform& w, double limit);

// Runs all passes and then the limit; returns the sum of the pairs' cost sums,
// each computed from the waveform as its pass found it. `pacer` is asked after
// every pair (where given); on Interrupted the waveform is partway through
// the iteration.
double designIteration(const Waveform& w, const DesignGrid& grid, const PassSettings& settings,
                       double limit, SpinorTrack& psi, SpinorTrack& lambda,
                       StopPacer* pacer = nullptr);

// The cost the designer reports: the mean of R^2 over all pairs, which is 1
// for a spin that ends exactly on a target of unit length.
inline double meanCost(double costSum, Index Kf, Index Ks)
{
    return costSum / static_cast<double>(Kf) / static_cast<double>(Ks) * 0.5;
}

}  // namespace bloch
