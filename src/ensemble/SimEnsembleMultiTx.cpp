// SimEnsembleMultiTx(spins, pulses): every spin through a pulse played on
// several transmit channels, one pulse element per channel; each spin sees the
// sum of the channels' RF, each weighted by the spin's complex sensitivity to
// that channel. Records are read by position.

#include "mex.h"

#include "../host/gateway.h"
#include "../host/pulse_reader.h"
#include "../host/results.h"
#include "../host/spin_reader.h"
#include "../host/transmit_reader.h"
#include "transmit_paths.h"

namespace {

void simEnsembleMultiTx(const host::Call& call)
{
    call.expectArguments(2, "spins, pulses");
    call.expectResults(1);
    const host::Records pulseRecords(call, 1, "pulse", false, host::Access::ByPosition,
                                     HOST_PULSE_FIELDS);
    const host::Records spinRecords(call, 0, "spin", false, host::Access::ByPosition,
                                    HOST_SPIN_FIELDS);
    const host::ChannelPulseInput pulse = host::readChannelPulse(call, pulseRecords);
    bloch::SpinArrays spins;
    host::readSpins(spinRecords, {}, spins);
    const host::TransmitGains B1 =
        host::readChannelGains(spinRecords, host::kB1, pulse.channels());

    // Several spins at once in SIMD lanes where the CPU has them.
    bloch::simulateChannelSum(pulse.steps, pulse.RFamp.data(), pulse.RFphase.data(),
                              pulse.channels(), B1.a.data(), B1.phi.data(), spins,
                              bloch::simd::fastestIsa(), host::interruptCheck());

    call.setResult(0, host::spinsAfterPulse(spinRecords.array(),
                                            spinRecords.fieldNumber(host::kM), spins));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("SimEnsembleMultiTx", nlhs, plhs, nrhs, prhs, simEnsembleMultiTx);
}
