// SimEnsembleIdeal(spins, pulse): every spin through the pulse with an ideal
// transmitter, the RF exactly as the pulse gives it. Records are read by name;
// a spin needs no B1.

#include "mex.h"

#include "../host/gateway.h"
#include "../host/pulse_reader.h"
#include "../host/results.h"
#include "../host/spin_reader.h"
#include "transmit_paths.h"

namespace {

void simEnsembleIdeal(const host::Call& call)
{
    call.expectArguments(2, "spins, pulse");
    call.expectResults(1);
    const host::Records pulseRecord(call, 1, "pulse", true, host::Access::ByName,
                                    HOST_PULSE_FIELDS);
    // B1 keeps its place in the list (so the field indices stay those of
    // SpinField) but is neither required nor read.
    const host::Records spinRecords(call, 0, "spin", false, host::Access::ByName,
                                    {"r", "M", "cs", "T1", "T2", "M0", nullptr, "B0"});
    const host::PulseInput pulse = host::readPulse(pulseRecord);
    bloch::SpinArrays spins;
    host::readSpins(spinRecords, {}, spins);

    // Several spins at once in SIMD lanes where the CPU has them.
    bloch::simulateIdeal(pulse.steps, spins, bloch::simd::fastestIsa(), host::interruptCheck());

    call.setResult(0, host::spinsAfterPulse(spinRecords.array(),
                                            spinRecords.fieldNumber(host::kM), spins));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("SimEnsembleIdeal", nlhs, plhs, nrhs, prhs, simEnsembleIdeal);
}
