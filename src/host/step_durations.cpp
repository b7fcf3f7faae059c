/*
 * Turns a host array of per-step durations into a time grid. The shape is checked first, then each
 * value on its way into a local copy, and makeTimeGrid sees that copy alone.
 */
#include "step_durations.h"

#include <vector>

#include "message_text.h"
#include "physical_values.h"

namespace host {

bool isDurationRow(const mxArray* tp)
{
    // An empty array gives false here, while a 2 x 3 array gives true and is refused later by the
    // shape check in readDurationRow.
    return mxGetNumberOfElements(tp) > 1;
}

bloch::TimeGrid readDurationRow(const Call& call, const mxArray* tp, Index N, const char* where,
                                const char* counted, bloch::StepLengths& store)
{
    const bool row = mxGetNumberOfDimensions(tp) == 2 && mxGetM(tp) == 1;
    if (!row || static_cast<Index>(mxGetN(tp)) != N) {
        char size[512];
        describeSize(size, sizeof size, tp);
        call.fail("badShape",
                  "%s is %s, a scalar (the whole duration) or a 1 x %zu row (one duration per "
                  "step, as %s) is needed",
                  where, size, static_cast<std::size_t>(N), counted);
    }
    const double* given = realParts(tp, N, call.gathered());
    std::vector<double> dt(N);
    for (Index k = 0; k < N; ++k) {
        const ValueCheck c = checkDuration(given[k]);
        if (!c.ok()) {
            char value[32];
            formatValue(value, sizeof value, given[k]);
            call.fail(c.reason, "%s has %s at step %zu (of %zu), %s is needed", where, value,
                      static_cast<std::size_t>(k + 1), static_cast<std::size_t>(N), c.needed);
        }
        dt[k] = withoutNegativeZero(given[k]);
    }
    // dt ends with this call, so lengths the grid points to must live in store, which has to
    // outlast the grid.
    return bloch::makeTimeGrid(dt.data(), N, store);
}

}  // namespace host
