#pragma once

// The recorders under several transmit channels: each spin sees the sum over
// channels of its complex sensitivity to that channel times the channel's
// RF, as SimEnsembleMultiTx's spins do (simulateChannelSum), and the signal
// is recorded as RecordEnsemble (before every step, RS-weighted or by coils)
// or RecordEnsembleUniform (after every step, unweighted or by coils) records
// it.

#include "../receive_coils.h"
#include "../simd/isa.h"
#include "../spin_arrays.h"
#include "../stop_check.h"
#include "../time_grid.h"
#include "record_uniform.h"

namespace bloch {

// C channels, channel c playing RFamp[c], RFphase[c] (N values each, on the
// grid of the pulse, whose own rfx and rfy are not used); a and phi hold
// each spin's C sensitivities in polar form, spin after spin.
struct ChannelTransmit {
    const double* const* RFamp = nullptr;
    const double* const* RFphase = nullptr;
    Index C = 0;
    const double* a = nullptr;
    const double* phi = nullptr;

    // The sensitivities of the spins from `first` on.
    ChannelTransmit from(Index first) const
    {
        return {RFamp, RFphase, C, a + first * C, phi + first * C};
    }
};

// What the signal weights each spin's Mx + i*My by: coils where coils.C > 0,
// else one real weight per spin (nullptr: 1).
struct ReceiveWeights {
    const double* RS = nullptr;
    ReceiveCoils coils;
};

// RecordEnsemble's recording (B1 as the channels' sensitivities): adds into
// re and im (N values, or C*N with coils, as recordEnsembleInto and
// recordEnsembleCoilsInto add them) and updates M in place.
void recordEnsembleChannelsInto(double* re, double* im, const PulseSteps& pulse,
                                const ChannelTransmit& tx, const ReceiveWeights& rx,
                                SpinArrays& spins, simd::Isa isa = simd::fastestIsa(),
                                const StopCheck& stop = {});

// RecordEnsembleUniform's: the shared relaxation, the signal after every step.
void recordEnsembleUniformChannelsInto(double* re, double* im, const PulseSteps& pulse,
                                       const UniformRelaxation& relaxation,
                                       const ChannelTransmit& tx, const ReceiveWeights& rx,
                                       SpinArrays& spins, simd::Isa isa = simd::fastestIsa(),
                                       const StopCheck& stop = {});

}  // namespace bloch
