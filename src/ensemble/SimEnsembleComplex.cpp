// SimEnsembleComplex(spins, pulse): every spin through the pulse, B1 a complex
// sensitivity (its magnitude scales the RF, its phase turns it), and a complex
// M carried as a second magnetisation vector. Records are read by name.

#include "mex.h"

#include "../core/ensemble_loop.h"
#include "../core/field_range.h"
#include "../host/gateway.h"
#include "../host/pulse_reader.h"
#include "../host/results.h"
#include "../host/run_control.h"
#include "../host/spin_input.h"
#include "../host/spin_reader.h"
#include "../host/transmit_reader.h"
#include "transmit_paths.h"

namespace {

void simEnsembleComplex(const host::Call& call)
{
    const host::RunControl run(call, 2, "spins, pulse");
    call.expectResults(1);
    const host::Records pulseRecord(call, 1, "pulse", true, host::Access::ByName,
                                    HOST_PULSE_FIELDS);
    host::SpinInput spinInput(call, 0, host::Access::ByName, bloch::kSimEnsembleComplex);
    const host::PulseInput pulse = host::readPulse(pulseRecord);
    host::SpinReading reading;
    reading.imaginaryM = true;  // decided per spin: the array may mix real and complex M
    reading.transmit = host::Transmit::Complex;
    const bloch::SpinSource spins = spinInput.source(reading);

    // Several spins at once in SIMD lanes where the CPU has them.
    run.run(pulse.steps.grid.N, spins, {}, [&](const bloch::Chunk& c) {
        bloch::simulateComplexGain(pulse.steps, c.gains.a.data(), c.gains.phi.data(),
                                   c.spins, bloch::simd::fastestIsa(), c.stop);
        // A step no double can take leaves M NaN or infinite: say which.
        bloch::checkEnsembleRange(
            pulse.steps,
            bloch::ComplexScaleTransmit{pulse.steps, c.gains.a.data(), c.gains.phi.data()},
            c.spins, "B1*RFamp", "the magnetisation", c.first);
    });

    call.setResult(0, spinInput.after());
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("SimEnsembleComplex", nlhs, plhs, nrhs, prhs, simEnsembleComplex);
}
