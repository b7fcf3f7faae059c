/*
 * Builds a PulseInput from element 0 of the pulse records. The columns of RFamp fix the step count
 * N, against which the durations and samples are then read.
 */
#include "pulse_reader.h"

#include "step_durations.h"
#include "values.h"

namespace host {

namespace {
// Passed as field numbers to Records, so their order matters.
enum PulseField { kTp, kRFamp, kRFphase, kGx, kGy, kGz };
const char* const kPerStep = "(one per step)";

// tp as the whole duration of N equal steps, or one duration per step.
bloch::TimeGrid readGrid(const Records& pulse, bloch::Index N, bloch::StepLengths& store)
{
    // A missing tp, or one that is not a duration row, is left to the scalar reading and its
    // check.
    const mxArray* tp = pulse.value(0, kTp);
    if (tp == nullptr || !isDurationRow(tp))
        return bloch::makeTimeGrid(pulse.checkedScalar(0, kTp, checkDuration), N);
    pulse.real(0, kTp, 1);  // a double array, refused as any field is otherwise
    char where[512];
    pulse.label(where, sizeof where, 0, kTp);
    return readDurationRow(pulse.call(), tp, N, where, "RFamp has columns", store);
}

}  // namespace

PulseInput readPulse(const Records& pulse, RfUse use)
{
    PulseInput in;
    const bloch::Index N = pulse.columns(0, kRFamp);
    in.steps.grid = readGrid(pulse, N, in.lengths);
    warnIfColumn(pulse.call(), pulse.value(0, kRFamp), "RFamp", "the pulse");
    in.steps.Gx = pulse.samples(0, kGx, N, kPerStep);
    in.steps.Gy = pulse.samples(0, kGy, N, kPerStep);
    in.steps.Gz = pulse.samples(0, kGz, N, kPerStep);
    // For any other use, RFamp still gives N, but no RF components are made.
    if (use == RfUse::Values) {
        const double* RFamp = pulse.samples(0, kRFamp, N, kPerStep);
        const double* RFphase = pulse.samples(0, kRFphase, N, kPerStep);
        in.rf = bloch::makeRfComponents(RFamp, RFphase, N);
        // These point into in.rf, so the components must be stored there first and outlive the
        // steps.
        in.steps.rfx = in.rf.rfx.data();
        in.steps.rfy = in.rf.rfy.data();
    }
    return in;
}

}  // namespace host
