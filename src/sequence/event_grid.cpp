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
    std::vector<std::int64_t> edges{0};
    const std::int64_t total = blockTicks(file, o.first + o.count, o.first);
    const std::int64_t cell = std::max<std::int64_t>(ticksOf(file.raster.rf), 1);
    auto room = [&](std::int64_t more) {
        if (more < 0 || static_cast<std::uint64_t>(more) > o.limits.steps + 1 - edges.size())
            fail("tooLarge", file.name, 0, "the chosen blocks have more than %zu events; a pulse "
                 "holds at most %zu steps (choose fewer blocks)",
                 static_cast<std::size_t>(o.limits.steps), static_cast<std::size_t>(o.limits.steps));
    };
    for (Index i = o.first; i < o.first + o.count; ++i) {
        const Block& b = file.blocks[i];
        const std::int64_t start = blockTicks(file, i, o.first);
        if (b.rf != 0) {
            const RfEvent& rf = file.rf.at(b.rf);
            const std::int64_t from = start + ticksOf(rf.delay * 1e-6);
            const std::int64_t to = from + ticksOf(rfDuration(file, rf));
            room((to - from) / cell + 2);
            for (std::int64_t t = from; t < to; t += cell)
                edges.push_back(t);
            edges.push_back(to);
        }
        if (b.adc != 0) {
            const AdcEvent& a = file.adc.at(b.adc);
            room(a.num);
            for (std::int64_t j = 0; j < a.num; ++j)
                edges.push_back(start + adcSampleTicks(a, j));
        }
    }
    room(1);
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
    return StepGrid::uniform(stepCount(file, o), o.dt);
}

}  // namespace bloch::pulseq
