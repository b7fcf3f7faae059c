// SimEnsembleComplex(spins, pulse): every spin through the pulse, B1 a complex
// sensitivity (its magnitude scales the RF, its phase turns it), and a complex
// M carried as a second magnetisation vector. Records are read by name.

#include "mex.h"

#include "../calls/sim_ensemble.h"
#include "../core/spin_path.h"
#include "../host/gateway.h"
#include "../host/motion_reader.h"
#include "../host/pulse_reader.h"
#include "../host/results.h"
#include "../host/run_control.h"
#include "../host/spin_input.h"
#include "../host/transmit_reader.h"

namespace {

void simEnsembleComplex(const host::Call& call)
{
    const host::RunControl run(call, 2, "spins, pulse", {{"Motion", "m"}});
    call.expectResults(1);
    const host::Records pulseRecord(call, 1, "pulse", true, host::Access::ByName,
                                    HOST_PULSE_FIELDS);
    host::SpinInput spinInput(call, 0, host::Access::ByName,
                              calls::kSimEnsembleComplexSpins.reader);
    const host::PulseInput pulse = host::readPulse(pulseRecord);
    const bloch::MovedPulse moved = host::movedPulse(call, run.extraValue("Motion"), pulse.steps);
    const bloch::SpinSource spins = spinInput.source(calls::kSimEnsembleComplexSpins.reading);
    const bloch::TimedPulse timed(moved.steps, spinInput.mayMove());
    run.run(pulse.steps.grid.N, spins, {},
            [&](const bloch::Chunk& c) { calls::simEnsembleComplex(timed.steps, c); });

    call.setResult(0, spinInput.after());
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("SimEnsembleComplex", nlhs, plhs, nrhs, prhs, simEnsembleComplex);
}
