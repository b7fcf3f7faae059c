/*
 * Holds a run's progress line back by two time differences, and notes a line as shown only when it
 * writes one.
 */
#include "progress_clock.h"

#include <cstdio>

namespace bloch {

bool ProgressClock::due(double fractionDone, char* line, std::size_t size, Clock::time_point now)
{
    const double spent = std::chrono::duration<double>(now - start_).count();
    const double sinceLast = std::chrono::duration<double>(now - last_).count();
    if (spent < 2.0 || (shown_ && sinceLast < 1.0))
        return false;
    shown_ = true;
    last_ = now;
    // A quarter done after 10 s leaves 10*0.75/0.25 = 30 s; at 0 the division would have no usable
    // result.
    if (fractionDone > 0.0)
        std::snprintf(line, size, "%3.0f%% done, %.1f s spent, about %.1f s left",
                      100.0 * fractionDone, spent, spent * (1.0 - fractionDone) / fractionDone);
    else
        std::snprintf(line, size, "  0%% done, %.1f s spent", spent);
    return true;
}

}  // namespace bloch
