// SimEnsembleMultiTx(spins, pulses): every spin through a pulse played on
// several transmit channels, one pulse element per channel; each spin sees the
// sum of the channels' RF, each weighted by the spin's complex sensitivity to
// that channel. Records are read by position.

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

void simEnsembleMultiTx(const host::Call& call)
{
    const host::RunControl run(call, 2, "spins, pulses", {{"Motion", "m"}});
    call.expectResults(1);
    const host::Records pulseRecords(call, 1, "pulse", false, host::Access::ByPosition,
                                     HOST_PULSE_FIELDS);
    const host::ChannelPulseInput pulse = host::readChannelPulse(call, pulseRecords);
    // A table holds one B1 row per channel.
    host::SpinInput spinInput(call, 0, host::Access::ByPosition,
                              calls::kSimEnsembleMultiTxSpins.reader, pulse.channels());
    const bloch::MovedPulse moved = host::movedPulse(call, run.extraValue("Motion"), pulse.steps);
    const bloch::SpinSource spins = spinInput.source(calls::kSimEnsembleMultiTxSpins.reading);
    const bloch::TimedPulse timed(moved.steps, spinInput.mayMove());
    run.run(pulse.steps.grid.N, spins, {}, [&](const bloch::Chunk& c) {
        calls::simEnsembleMultiTx(timed.steps, pulse.RFamp.data(), pulse.RFphase.data(),
                                  pulse.channels(), c);
    });

    call.setResult(0, spinInput.after());
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("SimEnsembleMultiTx", nlhs, plhs, nrhs, prhs, simEnsembleMultiTx);
}
