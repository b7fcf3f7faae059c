// [spinsOut, signal] = RecordEnsemble(spins, pulse): every spin through the
// pulse with relaxation, B1 a real scale on the RF, and at the start of every
// step the RS-weighted sum of Mx + i*My over all spins. Records are read by
// name; a complex M carries its imaginary parts through the same steps.

#include "mex.h"

#include "../core/ensemble_loop.h"
#include "../core/field_range.h"
#include "../host/gateway.h"
#include "../host/pulse_reader.h"
#include "../host/results.h"
#include "../host/run_control.h"
#include "../host/spin_input.h"
#include "../host/spin_reader.h"
#include "record_ensemble.h"

namespace {

void recordEnsemble(const host::Call& call)
{
    const host::RunControl run(call, 2, "spins, pulse");
    call.expectResults(2);
    const host::Records pulseRecord(call, 1, "pulse", true, host::Access::ByName,
                                    HOST_PULSE_FIELDS);
    // In SpinField order, so that the reader's field indices name these.
    host::SpinInput spinInput(call, 0, host::Access::ByName,
                                    {"r", "M", "cs", "T1", "T2", "M0", "B1", "B0", "RS"});
    const host::PulseInput pulse = host::readPulse(pulseRecord);
    host::SpinReading reading;
    reading.imaginaryM = true;
    // Only the real parts act: a complex B1 or RS is a real scale here.
    reading.transmit = host::Transmit::Real;
    reading.receive = true;
    const bloch::SpinSource spins = spinInput.source(reading);

    bloch::SignalTrace signal = bloch::zeroTrace(pulse.steps.grid.N);
    run.run(pulse.steps.grid.N, spins, {signal.re.data(), signal.im.data(), pulse.steps.grid.N},
            [&](const bloch::Chunk& c) {
                bloch::recordEnsembleInto(c.re, c.im, pulse.steps, c.gains.a.data(),
                                          c.gains.RS.data(), c.spins, bloch::simd::fastestIsa(),
                                          c.stop);
                // A step no double can take leaves M NaN or infinite: say which.
                bloch::checkEnsembleRange(pulse.steps,
                                          bloch::RealScaleTransmit{pulse.steps, c.gains.a.data()},
                                          c.spins, "B1*RFamp", "the magnetisation", c.first);
            });

    // Both results exist before either is handed over: a failure in between
    // leaves nothing in the slots.
    host::Owned spinsOut = spinInput.after();
    host::Owned signalOut = host::rowOf(signal.re, signal.im);
    call.setResult(0, std::move(spinsOut));
    call.setResult(1, std::move(signalOut));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("RecordEnsemble", nlhs, plhs, nrhs, prhs, recordEnsemble);
}
