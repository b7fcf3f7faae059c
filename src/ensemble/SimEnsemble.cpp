// SimEnsemble(spins, pulse): every spin through the pulse, B1 as a real scale
// on the RF, relaxation in every step. Records are read by position.

#include "mex.h"

#include "../core/simd/fast_ensemble.h"
#include "../host/gateway.h"
#include "../host/pulse_reader.h"
#include "../host/results.h"
#include "../host/spin_reader.h"

namespace {

void simEnsemble(const host::Call& call)
{
    call.expectArguments(2, "spins, pulse");
    call.expectResults(1);
    const host::Records pulseRecord(call, 1, "pulse", true, host::Access::ByPosition,
                                    HOST_PULSE_FIELDS);
    const host::Records spinRecords(call, 0, "spin", false, host::Access::ByPosition,
                                    HOST_SPIN_FIELDS);
    const host::PulseInput pulse = host::readPulse(pulseRecord);
    bloch::SpinArrays spins;
    host::readSpins(spinRecords, {}, spins);
    // Only the real part of B1 acts: a complex B1 is a real scale here.
    const std::vector<double> B1 = host::readScalarField(spinRecords, host::kB1);

    // Several spins at once in SIMD lanes where the CPU has them; the scalar
    // loop otherwise. B1 is each spin's real transmit gain.
    bloch::simd::simulateEnsembleFast(pulse.steps, {B1.data()}, spins,
                                      bloch::simd::fastestIsa(), host::interruptCheck());

    call.setResult(0, host::spinsAfterPulse(spinRecords.array(),
                                            spinRecords.fieldNumber(host::kM), spins));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("SimEnsemble", nlhs, plhs, nrhs, prhs, simEnsemble);
}
