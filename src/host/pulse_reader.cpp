#include "pulse_reader.h"

#include "values.h"

namespace host {

namespace {
enum PulseField { kTp, kRFamp, kRFphase, kGx, kGy, kGz };
const char* const kPerStep = "(one per step)";
}  // namespace

PulseInput readPulse(const Records& pulse, RfUse use)
{
    PulseInput in;
    const double tp = pulse.checkedScalar(0, kTp, checkDuration);
    const bloch::Index N = pulse.columns(0, kRFamp);
    warnIfColumn(pulse.call(), pulse.value(0, kRFamp), "RFamp", "the pulse");
    in.steps.grid = bloch::makeTimeGrid(tp, N);
    in.steps.Gx = pulse.samples(0, kGx, N, kPerStep);
    in.steps.Gy = pulse.samples(0, kGy, N, kPerStep);
    in.steps.Gz = pulse.samples(0, kGz, N, kPerStep);
    if (use == RfUse::Values) {
        const double* RFamp = pulse.samples(0, kRFamp, N, kPerStep);
        const double* RFphase = pulse.samples(0, kRFphase, N, kPerStep);
        in.rf = bloch::makeRfComponents(RFamp, RFphase, N);
        in.steps.rfx = in.rf.rfx.data();
        in.steps.rfy = in.rf.rfy.data();
    }
    return in;
}

}  // namespace host
