/*
 * Steps a chunk of spins through the pulse with the kernel for one way of applying B1, then
 * range-checks the stepped spins. The functions differ in what they take from the chunk's gains: a
 * real scale, an amplitude and phase, nothing, or values per channel. Kernel and check must be
 * given the same transmit form, or a fault would be judged against RF that was not played.
 */
#include "sim_ensemble.h"

#include "../core/ensemble_loop.h"
#include "../core/field_range.h"
#include "../core/simd/fast_ensemble.h"
#include "../core/transmit_paths.h"

namespace calls {

void simEnsemble(const bloch::PulseSteps& pulse, const bloch::Chunk& c)
{
    bloch::simd::simulateEnsembleFast(pulse, {c.gains.a.data()}, c.spins,
                                      bloch::simd::fastestIsa(), c.stop);
    bloch::checkEnsembleRange(pulse, bloch::RealScaleTransmit{pulse, c.gains.a.data()}, c.spins,
                              "B1*RFamp", "the magnetisation", c.first);
}

void simEnsembleComplex(const bloch::PulseSteps& pulse, const bloch::Chunk& c)
{
    bloch::simulateComplexGain(pulse, c.gains.a.data(), c.gains.phi.data(), c.spins,
                               bloch::simd::fastestIsa(), c.stop);
    bloch::checkEnsembleRange(
        pulse, bloch::ComplexScaleTransmit{pulse, c.gains.a.data(), c.gains.phi.data()}, c.spins,
        "B1*RFamp", "the magnetisation", c.first);
}

// The chunk's gains are left untouched, in keeping with a reading that takes no B1.
void simEnsembleIdeal(const bloch::PulseSteps& pulse, const bloch::Chunk& c)
{
    bloch::simulateIdeal(pulse, c.spins, bloch::simd::fastestIsa(), c.stop);
    bloch::checkEnsembleRange(pulse, bloch::IdealTransmit{pulse}, c.spins, "RFamp",
                              "the magnetisation", c.first);
}

void simEnsembleMultiTx(const bloch::PulseSteps& pulse, const double* const* RFamp,
                        const double* const* RFphase, bloch::Index C, const bloch::Chunk& c)
{
    bloch::simulateChannelSum(pulse, RFamp, RFphase, C, c.gains.a.data(), c.gains.phi.data(),
                              c.spins, bloch::simd::fastestIsa(), c.stop);
    // `pulse` still supplies the grid and gradients, but the RF checked is the channels' sum.
    bloch::checkEnsembleRange(
        pulse,
        bloch::ChannelSumTransmit{RFamp, RFphase, C, c.gains.a.data(), c.gains.phi.data()},
        c.spins, "the sum over channels of B1*RFamp", "the magnetisation", c.first);
}

}  // namespace calls
