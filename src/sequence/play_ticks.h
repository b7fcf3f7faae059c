#pragma once

// Event times in whole ticks of 0.1 ns, so that the events grid's edges are
// found again exactly (an ADC sample on its edge) and equal gaps give equal
// step lengths to the bit. Rasters, delays (µs) and dwell times (ns) of real
// files are whole ticks; a time between ticks moves to the nearest.

#include <cmath>
#include <cstdint>

#include "sequence_file.h"

namespace bloch::pulseq {

constexpr double kTick = 1e-10;  // s

inline std::int64_t ticksOf(double seconds)
{
    return std::llround(seconds / kTick);
}

// Block i's start from the start of block `first`.
inline std::int64_t blockTicks(const SequenceFile& file, Index i, Index first)
{
    return (file.blockStart[i] - file.blockStart[first]) * ticksOf(file.raster.block);
}

// ADC sample j from its block's start: delay + (j + 1/2)·dwell.
inline std::int64_t adcSampleTicks(const AdcEvent& a, std::int64_t j)
{
    return ticksOf(a.delay * 1e-6) + std::llround(static_cast<double>(2 * j + 1) * a.dwell * 5.0);
}

}  // namespace bloch::pulseq
