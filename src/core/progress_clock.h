#pragma once

// When and what to tell the user of a long run: nothing for the first 2 s
// (most calls end sooner), then at most one line a second with the fraction
// done, the time spent and, from the pace so far, the time left.

#include <chrono>
#include <cstddef>

namespace bloch {

class ProgressClock {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressClock(Clock::time_point start = Clock::now()) : start_(start), last_(start) {}

    // Writes the line for `fractionDone` at `now` into `line` and returns true
    // when one is due; returns false, writing nothing, otherwise.
    bool due(double fractionDone, char* line, std::size_t size, Clock::time_point now = Clock::now());

private:
    Clock::time_point start_;
    Clock::time_point last_;
    bool shown_ = false;
};

}  // namespace bloch
