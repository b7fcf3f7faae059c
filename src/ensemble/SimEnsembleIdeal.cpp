// SimEnsembleIdeal(spins, pulse): every spin through the pulse with an ideal
// transmitter, the RF exactly as the pulse gives it. Records are read by name;
// a spin needs no B1.

#include "mex.h"

#include "../calls/sim_ensemble.h"
#include "../core/spin_path.h"
#include "../host/gateway.h"
#include "../host/motion_reader.h"
#include "../host/pulse_reader.h"
#include "../host/results.h"
#include "../host/run_control.h"
#include "../host/spin_input.h"

namespace {

void simEnsembleIdeal(const host::Call& call)
{
    const host::RunControl run(call, 2, "spins, pulse", {{"Motion", "m"}});
    call.expectResults(1);
    const host::Records pulseRecord(call, 1, "pulse", true, host::Access::ByName,
                                    HOST_PULSE_FIELDS);
    // B1 is neither required nor read.
    host::SpinInput spinInput(call, 0, host::Access::ByName,
                              calls::kSimEnsembleIdealSpins.reader);
    const host::PulseInput pulse = host::readPulse(pulseRecord);
    const bloch::MovedPulse moved = host::movedPulse(call, run.extraValue("Motion"), pulse.steps);
    const bloch::SpinSource spins = spinInput.source(calls::kSimEnsembleIdealSpins.reading);
    const bloch::TimedPulse timed(moved.steps, spinInput.mayMove());
    run.run(pulse.steps.grid.N, spins, {},
            [&](const bloch::Chunk& c) { calls::simEnsembleIdeal(timed.steps, c); });

    call.setResult(0, spinInput.after());
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("SimEnsembleIdeal", nlhs, plhs, nrhs, prhs, simEnsembleIdeal);
}
