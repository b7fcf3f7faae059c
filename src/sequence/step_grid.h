#pragma once

// The steps a sequence is played onto: N equal steps of dt, or steps of
// their own lengths between given edges (the sequence's events). Times are
// s from the start of the first chosen block.

#include <cstdint>
#include <vector>

#include "../core/index.h"

namespace bloch::pulseq {

class StepGrid {
public:
    StepGrid() = default;
    static StepGrid uniform(Index N, double dt);
    // Steps between edges given in ticks of `tick` s, ascending, the first 0.
    static StepGrid between(std::vector<std::int64_t> edges, double tick);

    Index size() const { return N_; }
    bool isUniform() const { return ticks_.empty(); }
    double dt() const { return dt_; }  // the uniform step
    double start(Index k) const;
    double end(Index k) const { return start(k + 1); }
    double centre(Index k) const;
    double length(Index k) const;
    double total() const { return start(N_); }

    // The first step whose centre lies at or after t (N if none).
    Index firstCentreFrom(double t) const;
    // The first step that ends after t (N if none).
    Index firstEndingAfter(double t) const;
    // The step whose start is the edge at t (ticks exactly), or N.
    Index startingAt(std::int64_t ticks) const;

private:
    Index N_ = 0;
    double dt_ = 0;
    double tick_ = 0;
    std::vector<std::int64_t> ticks_;  // N + 1 edges; empty for the uniform grid
};

}  // namespace bloch::pulseq
