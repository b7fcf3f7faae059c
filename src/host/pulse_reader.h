#pragma once

// The pulse record: tp, RFamp, RFphase, Gx, Gy, Gz, read from element 0, with
// N = the column count of RFamp and tp either the whole duration (N equal
// steps of dt = tp / N) or a 1 x N row of step durations (step_durations.h).

#include "../core/time_grid.h"
#include "records.h"

namespace host {

struct PulseInput {
    bloch::RfComponents rf;      // empty when the RF values are not read
    bloch::StepLengths lengths;  // empty unless the steps differ in length
    bloch::PulseSteps steps;     // points into rf, lengths and the argument's gradients
};

enum class RfUse { Values, StepCountOnly };

// The six fields in their positional order, for Records.
#define HOST_PULSE_FIELDS {"tp", "RFamp", "RFphase", "Gx", "Gy", "Gz"}

PulseInput readPulse(const Records& pulse, RfUse use = RfUse::Values);

}  // namespace host
