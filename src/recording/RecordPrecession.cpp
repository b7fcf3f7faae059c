// [spinsOut, sx, sy] = RecordPrecession(spins, pulse): free precession under
// the pulse's gradients with the RF off, and at the start of every step the
// summed Mx (sx) and My (sy) of all spins. Records are read by position; of
// RFamp only the column count (the step count) is used.

#include "mex.h"

#include "../calls/recorders.h"
#include "../core/spin_path.h"
#include "../host/gateway.h"
#include "../host/motion_reader.h"
#include "../host/pulse_reader.h"
#include "../host/results.h"
#include "../host/run_control.h"
#include "../host/spin_input.h"
#include "../host/spin_reader.h"

namespace {

void recordPrecession(const host::Call& call)
{
    const host::RunControl run(call, 2, "spins, pulse", {{"Motion", "m"}});
    call.expectResults(3);
    const host::Records pulseRecord(call, 1, "pulse", true, host::Access::ByPosition,
                                    HOST_PULSE_FIELDS);
    // The first six positions; B1, B0 and RS, where they follow, are not read.
    host::SpinInput spinInput(call, 0, host::Access::ByPosition,
                              calls::kRecordPrecessionSpins.reader);
    const host::PulseInput pulse = host::readPulse(pulseRecord, host::RfUse::StepCountOnly);
    const bloch::MovedPulse moved = host::movedPulse(call, run.extraValue("Motion"), pulse.steps);
    const bloch::SpinSource spins = spinInput.source(calls::kRecordPrecessionSpins.reading);
    const bloch::TimedPulse timed(moved.steps, spinInput.mayMove());

    bloch::SignalTrace signal = bloch::zeroTrace(pulse.steps.grid.N);
    run.run(pulse.steps.grid.N, spins, {signal.re.data(), signal.im.data(), pulse.steps.grid.N},
            [&](const bloch::Chunk& c) { calls::recordPrecession(timed.steps, c); });

    // Only the real parts of M are written. All results exist before any is
    // handed over.
    host::Owned spinsOut = spinInput.after();
    host::Owned sx = host::rowOf(signal.re);
    host::Owned sy = host::rowOf(signal.im);
    call.setResult(0, std::move(spinsOut));
    call.setResult(1, std::move(sx));
    call.setResult(2, std::move(sy));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("RecordPrecession", nlhs, plhs, nrhs, prhs, recordPrecession);
}
