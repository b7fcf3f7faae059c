#include <algorithm>
#include <cmath>

#include "play_ticks.h"
#include "sequence_error.h"
#include "sequence_play.h"

namespace bloch::pulseq {

// With the RF off a run of steps is a rotation about z by the integral of
// the field and a relaxation that is exact over any length: merging such
// steps changes nothing but rounding, when each carries the exact mean of
// each gradient over its time. So only three kinds of edge are kept: those
// of the RF raster cells (the RF is constant over a cell, or linear between
// time points, and the axis of rotation turns with it), every ADC sample
// (a recorder takes the signal at a step's start), and the ends.
StepGrid eventGrid(const SequenceFile& file, const PlayOptions& o)
{
    // Ticks are 64-bit counts: 2^62 of them last some 14 years.
    const double seconds = static_cast<double>(file.blockStart[o.first + o.count] -
                                               file.blockStart[o.first]) * file.raster.block;
    if (!(seconds / kTick < 4.6e18))
        fail("tooLarge", file.name, 0, "the chosen blocks last %.4g s; at the events a pulse may "
             "last at most %.4g s", seconds, 4.6e18 * kTick);
    const std::int64_t total = blockTicks(file, o.first + o.count, o.first);
    const std::int64_t cell = std::max<std::int64_t>(ticksOf(file.raster.rf), 1);
    // The edges counted first (at most so many steps), and their memory
    // held against the bound before any is stored.
    double count = 2;
    for (Index i = o.first; i < o.first + o.count; ++i) {
        const Block& b = file.blocks[i];
        if (b.rf != 0)
            count += std::ceil(rfDuration(file, file.rf.at(b.rf)) / (cell * kTick)) + 2;
        if (b.adc != 0)
            count += static_cast<double>(file.adc.at(b.adc).num);
    }
    if (!(count <= static_cast<double>(o.limits.steps) + 1))
        fail("tooLarge", file.name, 0, "the chosen blocks have more than %zu events; a pulse "
             "holds at most %zu steps (choose fewer blocks)",
             static_cast<std::size_t>(o.limits.steps), static_cast<std::size_t>(o.limits.steps));
    expectPlayMemory(file, o, static_cast<Index>(count));
    std::vector<std::int64_t> edges{0};
    edges.reserve(static_cast<Index>(count));
    StopPacer pacer(o.stop);
    for (Index i = o.first; i < o.first + o.count; ++i) {
        const Block& b = file.blocks[i];
        const std::int64_t start = blockTicks(file, i, o.first);
        if (b.rf != 0) {
            const RfEvent& rf = file.rf.at(b.rf);
            const std::int64_t from = start + ticksOf(rf.delay * 1e-6);
            const std::int64_t to = from + ticksOf(rfDuration(file, rf));
            for (std::int64_t t = from; t < to; t += cell)
                edges.push_back(t);
            edges.push_back(to);
            pacer.done(static_cast<double>((to - from) / cell));
        }
        if (b.adc != 0) {
            const AdcEvent& a = file.adc.at(b.adc);
            for (std::int64_t j = 0; j < a.num; ++j)
                edges.push_back(start + adcSampleTicks(a, j));
            pacer.done(static_cast<double>(a.num));
        }
    }
    edges.push_back(total);
    for (std::int64_t& t : edges)
        t = std::clamp<std::int64_t>(t, 0, total);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return StepGrid::between(std::move(edges), kTick);
}

StepGrid stepGrid(const SequenceFile& file, const PlayOptions& o)
{
    if (o.events)
        return eventGrid(file, o);
    const Index N = stepCount(file, o);
    expectPlayMemory(file, o, N);
    return StepGrid::uniform(N, o.dt);
}

}  // namespace bloch::pulseq
