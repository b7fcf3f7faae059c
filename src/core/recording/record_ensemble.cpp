/*
 * Records the signal of an ensemble before every step, with one transmit scale B1 per call and
 * either real weights RS or receive coils. Each recorder describes the run as a lane job with its
 * signal rows attached, and falls back to simulateEnsemble with the matching scalar recorder when
 * runLanes declines. recordEnsemble is the form that owns its rows.
 */
#include "record_ensemble.h"

#include <vector>

#include "../ensemble_loop.h"
#include "../simd/fast_ensemble.h"
#include "coils_signal.h"
#include "row_signal.h"

namespace bloch {

SignalTrace recordEnsemble(const PulseSteps& pulse, const double* B1, const double* RS,
                           SpinArrays& spins, simd::Isa isa, const StopCheck& stop)
{
    // The recording adds into its rows, so a fresh trace has to start from zeros.
    SignalTrace signal = zeroTrace(pulse.grid.N);
    recordEnsembleInto(signal.re.data(), signal.im.data(), pulse, B1, RS, spins, isa, stop);
    return signal;
}

void recordEnsembleInto(double* re, double* im, const PulseSteps& pulse, const double* B1,
                        const double* RS, SpinArrays& spins, simd::Isa isa,
                        const StopCheck& stop)
{
    // The steps are SimEnsemble's (same field, rotation and relaxation, on the
    // same path), so the final M agrees with it bit for bit. The lanes add
    // each spin's terms in the order WeightedSignal does.
    simd::EnsembleBlocks job = simd::ensembleBlocks(pulse, {B1}, spins);
    const simd::SignalRows rows{re, im, RS, simd::SignalAt::BeforeStep};
    job.signal = &rows;
    if (!simd::runLanes(job, isa, stop))
        simulateEnsemble(pulse, RealScaleTransmit{pulse, B1}, spins,
                         WeightedSignal{re, im, RS, spins}, stop);
}

// Step k's value for coil c is at k*C + c: with C = 4, coil 1 at step 2 is element 9. So re and im
// need N*C values each.
void recordEnsembleCoilsInto(double* re, double* im, const PulseSteps& pulse, const double* B1,
                             const ReceiveCoils& S, SpinArrays& spins, simd::Isa isa,
                             const StopCheck& stop)
{
    simd::EnsembleBlocks job = simd::ensembleBlocks(pulse, {B1}, spins);
    std::vector<double> laneCoils(simd::coilLaneRoom(S.C));
    simd::SignalRows rows{re, im, nullptr, simd::SignalAt::BeforeStep};
    rows.coils = S.C;
    rows.sre = S.re;
    rows.sim = S.im;
    rows.laneCoils = laneCoils.data();
    job.signal = &rows;
    // CoilsSignal<true> matches BeforeStep above; changing one alone would make the signal depend
    // on which way ran.
    if (!simd::runLanes(job, isa, stop))
        simulateEnsemble(pulse, RealScaleTransmit{pulse, B1}, spins,
                         CoilsSignal<true>{re, im, S, spins}, stop);
}

}  // namespace bloch
