#pragma once

// A pulse's duration tp, s: a scalar, the total duration of N equal steps, or
// a 1 x N row, the duration of each step. Every duration is finite and 0 or
// more. A row of N equal values is N equal steps of exactly that length, so a
// row of N values tp/N runs as the scalar tp does, to the bit.

#include "../core/time_grid.h"
#include "call.h"

namespace host {

// Whether `tp` (a double array) gives one duration per step rather than the
// total: it holds more than one value.
bool isDurationRow(const mxArray* tp);

// The grid of N steps of the durations in the row `tp`, pointing into `store`
// where the steps differ. `where` names tp in messages ("pulse: field 'tp'",
// "argument 5 (tp)") and `counted` says what N counts ("columns of RFamp").
// Refuses another shape than 1 x N ("badShape") and a duration that is not
// finite or below 0 ("notFinite", "outOfRange"), naming its step from 1.
bloch::TimeGrid readDurationRow(const Call& call, const mxArray* tp, Index N, const char* where,
                                const char* counted, bloch::StepLengths& store);

}  // namespace host
