/*
 * Records the signal of spins driven by several transmit channels. Both entry points end in
 * recordChannels; they differ in whether the signal is taken before or after each step, and the
 * uniform one first shares its relaxation among the spins. recordChannels offers the job to the
 * vector lanes and, where they don't take it, runs the scalar recordInLoop instead.
 */
#include "record_channels.h"

#include <vector>

#include "../ensemble_loop.h"
#include "../simd/channel_lanes.h"
#include "../simd/fast_ensemble.h"
#include "coils_signal.h"
#include "row_signal.h"

namespace bloch {

namespace {

// The scalar loop with the signal `at` as the recorders take it.
void recordInLoop(double* re, double* im, const PulseSteps& pulse, const ChannelTransmit& tx,
                  const ReceiveWeights& rx, simd::SignalAt at, SpinArrays& spins,
                  const StopCheck& stop)
{
    const ChannelSumTransmit transmit{tx.RFamp, tx.RFphase, tx.C, tx.a, tx.phi};
    // Each step sums every channel's field, so a step costs about C rotations.
    const double cost = static_cast<double>(tx.C > 0 ? tx.C : 1);
    // When the signal is taken is part of the recorder's type, so the run-time choice has to
    // become a branch over separate simulateEnsemble calls. Coils are tested first: with C > 0, RS
    // has no effect.
    const bool before = at == simd::SignalAt::BeforeStep;
    if (rx.coils.C > 0 && before)
        simulateEnsemble(pulse, transmit, spins, CoilsSignal<true>{re, im, rx.coils, spins}, stop,
                         cost);
    else if (rx.coils.C > 0)
        simulateEnsemble(pulse, transmit, spins, CoilsSignal<false>{re, im, rx.coils, spins}, stop,
                         cost);
    else if (before)
        simulateEnsemble(pulse, transmit, spins, WeightedSignal{re, im, rx.RS, spins}, stop, cost);
    else
        simulateEnsemble(pulse, transmit, spins, PlainSignal{re, im, rx.RS}, stop, cost);
}

void recordChannels(double* re, double* im, const PulseSteps& pulse, const ChannelTransmit& tx,
                    const ReceiveWeights& rx, simd::SignalAt at, SpinArrays& spins,
                    simd::Isa isa, const StopCheck& stop)
{
    const Index N = pulse.grid.N;
    if (N == 0 || spins.n == 0 || !simd::isaSupported(isa) || isa == simd::Isa::Scalar) {
        recordInLoop(re, im, pulse, tx, rx, at, spins, stop);
        return;
    }
    // The channels as SimEnsembleMultiTx's lanes take them, so the spins go
    // through as there, bit for bit.
    const simd::ChannelLanes lanes(tx.RFamp, tx.RFphase, tx.C, N, tx.a, tx.phi, spins.n);
    simd::EnsembleBlocks job = simd::ensembleBlocks(pulse, lanes.gains(), spins);
    job.channels = lanes.rows();
    // rows holds a bare pointer into this buffer and job one to rows, so both have to stay alive,
    // and the buffer unresized, until runLanes returns.
    std::vector<double> laneCoils(simd::coilLaneRoom(rx.coils.C));
    simd::SignalRows rows{re, im, rx.RS, at};
    if (rx.coils.C > 0) {
        // Drops RS, as the coil branches of recordInLoop do, so both ways weight the signal alike.
        rows.weight = nullptr;
        rows.coils = rx.coils.C;
        rows.sre = rx.coils.re;
        rows.sim = rx.coils.im;
        rows.laneCoils = laneCoils.data();
    }
    job.signal = &rows;
    // The scalar loop starts again at the first step on the same rows and spins, so runLanes may
    // return false only while it has changed neither; otherwise signal would be added twice.
    if (!simd::runLanes(job, isa, stop))
        recordInLoop(re, im, pulse, tx, rx, at, spins, stop);
}

}  // namespace

void recordEnsembleChannelsInto(double* re, double* im, const PulseSteps& pulse,
                                const ChannelTransmit& tx, const ReceiveWeights& rx,
                                SpinArrays& spins, simd::Isa isa, const StopCheck& stop)
{
    recordChannels(re, im, pulse, tx, rx, simd::SignalAt::BeforeStep, spins, isa, stop);
}

void recordEnsembleUniformChannelsInto(double* re, double* im, const PulseSteps& pulse,
                                       const UniformRelaxation& relaxation,
                                       const ChannelTransmit& tx, const ReceiveWeights& rx,
                                       SpinArrays& spins, simd::Isa isa, const StopCheck& stop)
{
    // Has to come before the run: recordChannels is not handed the relaxation and sees only spins.
    shareRelaxation(relaxation, spins);
    recordChannels(re, im, pulse, tx, rx, simd::SignalAt::AfterStep, spins, isa, stop);
}

}  // namespace bloch
