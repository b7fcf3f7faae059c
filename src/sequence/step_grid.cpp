/*
 * Answers where steps start, end and have their centres, and which step belongs to a time. An
 * empty ticks_ marks the uniform grid, whose times come from the index and dt_; otherwise they
 * come from whole tick counts, scaled only when read, so no rounding builds up along the sequence.
 * The searches rely on ascending edges and return N_ when no step fits.
 */
#include "step_grid.h"

#include <algorithm>
#include <cmath>

namespace bloch::pulseq {

StepGrid StepGrid::uniform(Index N, double dt)
{
    StepGrid g;
    g.N_ = N;
    g.dt_ = dt;
    return g;
}

StepGrid StepGrid::between(std::vector<std::int64_t> edges, double tick)
{
    StepGrid g;
    // Edges 0, 10, 30 bound two steps; no edges at all make a grid of no steps that counts as
    // uniform.
    g.N_ = edges.empty() ? 0 : edges.size() - 1;
    g.tick_ = tick;
    g.ticks_ = std::move(edges);
    return g;
}

double StepGrid::start(Index k) const
{
    return isUniform() ? static_cast<double>(k) * dt_ : static_cast<double>(ticks_[k]) * tick_;
}

double StepGrid::centre(Index k) const
{
    if (isUniform())
        return (static_cast<double>(k) + 0.5) * dt_;
    return 0.5 * static_cast<double>(ticks_[k] + ticks_[k + 1]) * tick_;
}

// Equal tick counts give equal lengths to the bit: a pulse of few distinct
// step lengths stays one.
double StepGrid::length(Index k) const
{
    return isUniform() ? dt_ : static_cast<double>(ticks_[k + 1] - ticks_[k]) * tick_;
}

Index StepGrid::firstCentreFrom(double t) const
{
    if (isUniform()) {
        // Solves (k + 0.5) * dt >= t for the smallest whole k: dt = 2 and t = 5 give 2, whose
        // centre is exactly 5.
        const double k = std::ceil(t / dt_ - 0.5);
        // Also catches NaN. Both limits are tested as doubles, before a cast that could not hold
        // the value.
        if (!(k > 0))
            return 0;
        return k >= static_cast<double>(N_) ? N_ : static_cast<Index>(k);
    }
    Index lo = 0, hi = N_;
    while (lo < hi) {
        const Index mid = lo + (hi - lo) / 2;
        if (centre(mid) < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

Index StepGrid::firstEndingAfter(double t) const
{
    if (isUniform()) {
        // A step ending exactly at t does not count: dt = 2 and t = 4 give step 2, since step 1
        // ends at 4.
        const double k = std::floor(t / dt_);
        if (!(k > 0))
            return 0;
        return k >= static_cast<double>(N_) ? N_ : static_cast<Index>(k);
    }
    Index lo = 0, hi = N_;
    while (lo < hi) {
        const Index mid = lo + (hi - lo) / 2;
        if (end(mid) <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

Index StepGrid::startingAt(std::int64_t ticks) const
{
    const auto at = std::lower_bound(ticks_.begin(), ticks_.end(), ticks);
    // The last edge starts no step: with edges 0, 10, 30, tick 10 gives step 1, while 20 and 30
    // both give N_.
    if (at == ticks_.end() || *at != ticks || at + 1 == ticks_.end())
        return N_;
    return static_cast<Index>(at - ticks_.begin());
}

}  // namespace bloch::pulseq
