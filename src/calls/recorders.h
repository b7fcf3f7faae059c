#pragma once

// The recorders as plain calls over the core's types: how each takes its
// spins, what it plays and picks up, and what it does with each chunk of its
// spins (the recording kernel, then the range check). A gateway reads the
// spins, the pulse and the coils through its host with these, hands the
// chunks of its run to them and writes the spins and the signal back;
// nothing here knows a host.

#include "../core/ensemble_run.h"
#include "../core/receive_coils.h"
#include "../core/recording/record_uniform.h"
#include "../core/spin_fields.h"
#include "../core/time_grid.h"
#include "sim_ensemble.h"

namespace calls {

// What a recorder plays: the pulse's grid and gradients with its RF, or the
// RF of C transmit channels (RFamp[k], RFphase[k], N values each) on that
// grid, each spin seeing them through its C complex B1 values.
struct RecordTransmit {
    bloch::PulseSteps steps;
    const double* const* RFamp = nullptr;  // nullptr: one channel, the RF of `steps`
    const double* const* RFphase = nullptr;
    bloch::Index C = 1;

    bool channels() const { return RFamp != nullptr; }
};

// What it picks up: one signal row, each spin weighted by its RS
// (RecordEnsemble) or by nothing (RecordEnsembleUniform); or the coils S
// (C = 0: none given), one row each. One coil of real sensitivities weights
// the one row in RS's place, bit for bit as RS would.
struct RecordReceive {
    bloch::ReceiveCoils S;

    bool rows() const { return S.C > 0 && !(S.C == 1 && S.im == nullptr); }
    bloch::Index signalRows() const { return rows() ? S.C : 1; }
    // The spins of a chunk of a run of N steps (0: the run's own choice).
    bloch::Index chunkSpins(bloch::Index N) const
    {
        return rows() ? bloch::spinsPerChunk(N, S.C) : 0;
    }
};

// RecordEnsemble: relaxation and B0 in every step, a complex M carried
// through; B1 a real scale on the RF (one channel), or read as
// SimEnsembleMultiTx reads it (several); RS the weight of the one row but
// where coils take its place.
SpinCall recordEnsembleSpins(bool channels, bool coils);
// RecordEnsembleUniform: r, M and cs alone (T1, T2 and M0 are its
// arguments, B0 none), and B1 for several channels.
SpinCall recordEnsembleUniformSpins(bool channels);
// RecordPrecession: relaxation, no B0, no RF.
inline constexpr SpinCall kRecordPrecessionSpins = {
    bloch::kRecordPrecession, [] {
        bloch::SpinReading r;
        r.mainField = false;
        return r;
    }()};

// Each records a chunk of spins through the pulse into the chunk's signal
// rows (signalRows() rows of N values, as the kernels of core/recording/
// add them), in SIMD lanes where the CPU has them, and refuses a step no
// double can take (M NaN or infinite), naming the spin and the step.
void recordEnsemble(const RecordTransmit& tx, const RecordReceive& rx, const bloch::Chunk& c);
void recordEnsembleUniform(const RecordTransmit& tx, const bloch::UniformRelaxation& relaxation,
                           const RecordReceive& rx, const bloch::Chunk& c);
// Free precession under the gradients of `steps`, the RF off: sx and sy in
// the chunk's rows.
void recordPrecession(const bloch::PulseSteps& steps, const bloch::Chunk& c);

}  // namespace calls
