#pragma once

// The SimEnsemble family as plain calls over the core's types: how each takes
// its spins (the fields it reads, and what it makes of B1), and what it does
// with each chunk of them. A gateway reads the spins and the pulse through
// its host with these, hands the chunks of its run to them and writes the
// spins back; nothing here knows a host.

#include "../core/ensemble_run.h"
#include "../core/spin_fields.h"
#include "../core/spin_reading.h"
#include "../core/time_grid.h"

namespace calls {

// How a function takes its spins: the fields it reads (its SpinReader bit)
// and how it reads them.
struct SpinCall {
    unsigned reader;
    bloch::SpinReading reading;
};

constexpr bloch::SpinReading transmitting(bloch::Transmit transmit, bool imaginaryM = false)
{
    bloch::SpinReading r;
    r.transmit = transmit;
    r.imaginaryM = imaginaryM;
    return r;
}

// SimEnsemble: B1 as a real scale on the RF (a complex B1's real part alone
// acts), relaxation in every step.
inline constexpr SpinCall kSimEnsembleSpins = {bloch::kSimEnsemble,
                                               transmitting(bloch::Transmit::Real)};
// SimEnsembleComplex: B1 as a complex sensitivity; M real or complex, spin by
// spin (an array may mix them).
inline constexpr SpinCall kSimEnsembleComplexSpins = {
    bloch::kSimEnsembleComplex, transmitting(bloch::Transmit::Complex, true)};
// SimEnsembleIdeal: the RF exactly as the pulse gives it; no B1 read.
inline constexpr SpinCall kSimEnsembleIdealSpins = {bloch::kSimEnsembleIdeal,
                                                    transmitting(bloch::Transmit::None)};
// SimEnsembleMultiTx: one complex B1 per transmit channel.
inline constexpr SpinCall kSimEnsembleMultiTxSpins = {bloch::kSimEnsembleMultiTx,
                                                      transmitting(bloch::Transmit::Channels)};

// Each steps a chunk of spins through the pulse, in SIMD lanes where the CPU
// has them, and refuses a step no double can take (M NaN or infinite),
// naming the spin and the step.
void simEnsemble(const bloch::PulseSteps& pulse, const bloch::Chunk& c);
void simEnsembleComplex(const bloch::PulseSteps& pulse, const bloch::Chunk& c);
void simEnsembleIdeal(const bloch::PulseSteps& pulse, const bloch::Chunk& c);
// C channels, channel k playing RFamp[k] and RFphase[k] (N values each, on
// the grid of `pulse`).
void simEnsembleMultiTx(const bloch::PulseSteps& pulse, const double* const* RFamp,
                        const double* const* RFphase, bloch::Index C, const bloch::Chunk& c);

}  // namespace calls
