// SimEnsembleComplex(spins, pulse): every spin through the pulse, B1 a complex
// sensitivity (its magnitude scales the RF, its phase turns it), and a complex
// M carried as a second magnetisation vector. Records are read by name.

#include "mex.h"

#include "../host/gateway.h"
#include "../host/pulse_reader.h"
#include "../host/results.h"
#include "../host/spin_reader.h"
#include "../host/transmit_reader.h"
#include "transmit_paths.h"

namespace {

void simEnsembleComplex(const host::Call& call)
{
    call.expectArguments(2, "spins, pulse");
    call.expectResults(1);
    const host::Records pulseRecord(call, 1, "pulse", true, host::Access::ByName,
                                    HOST_PULSE_FIELDS);
    const host::Records spinRecords(call, 0, "spin", false, host::Access::ByName,
                                    HOST_SPIN_FIELDS);
    const host::PulseInput pulse = host::readPulse(pulseRecord);
    bloch::SpinArrays spins;
    host::SpinReading reading;
    reading.imaginaryM = true;  // decided per spin: the array may mix real and complex M
    host::readSpins(spinRecords, reading, spins);
    const host::TransmitGains B1 = host::readComplexGains(spinRecords, host::kB1);

    // Several spins at once in SIMD lanes where the CPU has them.
    bloch::simulateComplexGain(pulse.steps, B1.a.data(), B1.phi.data(), spins,
                               bloch::simd::fastestIsa(), host::interruptCheck());

    call.setResult(0, host::spinsAfterPulse(spinRecords.array(),
                                            spinRecords.fieldNumber(host::kM), spins));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("SimEnsembleComplex", nlhs, plhs, nrhs, prhs, simEnsembleComplex);
}
