// SimEnsemble(spins, pulse): every spin through the pulse, B1 as a real scale
// on the RF, relaxation in every step. Records are read by position.

#include "mex.h"

#include "../core/simd/fast_ensemble.h"
#include "../core/ensemble_loop.h"
#include "../core/field_range.h"
#include "../host/gateway.h"
#include "../host/pulse_reader.h"
#include "../host/results.h"
#include "../host/run_control.h"
#include "../host/spin_input.h"
#include "../host/spin_reader.h"

namespace {

void simEnsemble(const host::Call& call)
{
    const host::RunControl run(call, 2, "spins, pulse");
    call.expectResults(1);
    const host::Records pulseRecord(call, 1, "pulse", true, host::Access::ByPosition,
                                    HOST_PULSE_FIELDS);
    host::SpinInput spinInput(call, 0, host::Access::ByPosition, bloch::kSimEnsemble);
    const host::PulseInput pulse = host::readPulse(pulseRecord);
    host::SpinReading reading;
    // Only the real part of B1 acts: a complex B1 is a real scale here.
    reading.transmit = host::Transmit::Real;
    const bloch::SpinSource spins = spinInput.source(reading);

    // Several spins at once in SIMD lanes where the CPU has them; the scalar
    // loop otherwise. B1 is each spin's real transmit gain.
    run.run(pulse.steps.grid.N, spins, {}, [&](const bloch::Chunk& c) {
        bloch::simd::simulateEnsembleFast(pulse.steps, {c.gains.a.data()}, c.spins,
                                          bloch::simd::fastestIsa(), c.stop);
        // A step no double can take leaves M NaN or infinite: say which.
        bloch::checkEnsembleRange(pulse.steps,
                                  bloch::RealScaleTransmit{pulse.steps, c.gains.a.data()},
                                  c.spins, "B1*RFamp", "the magnetisation", c.first);
    });

    call.setResult(0, spinInput.after());
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("SimEnsemble", nlhs, plhs, nrhs, prhs, simEnsemble);
}
