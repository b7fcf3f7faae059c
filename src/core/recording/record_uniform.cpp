/*
 * Sums the transverse magnetisation after each step for spins sharing one T1, T2 and M0. The
 * returning form makes zeroed rows, while the others add into rows the caller owns. Both working
 * forms first overwrite the spins' relaxation arrays, then try the SIMD lanes, and run the scalar
 * loop only when runLanes returns false.
 */
#include "record_uniform.h"

#include <vector>

#include "../ensemble_loop.h"
#include "../simd/fast_ensemble.h"
#include "coils_signal.h"
#include "row_signal.h"

namespace bloch {

void shareRelaxation(const UniformRelaxation& relaxation, SpinArrays& spins)
{
    // No main-field offset: B0 stays +0, which adds nothing to the
    // off-resonance.
    spins.T1.assign(spins.n, relaxation.T1);
    spins.T2.assign(spins.n, relaxation.T2);
    spins.M0.assign(spins.n, relaxation.M0);
    spins.B0.assign(spins.n, 0.0);
}

SignalTrace recordEnsembleUniform(const PulseSteps& pulse, const UniformRelaxation& relaxation,
                                  SpinArrays& spins, simd::Isa isa, const StopCheck& stop)
{
    SignalTrace signal = zeroTrace(pulse.grid.N);
    // The rows must already be zero here, since the call only adds to them.
    recordEnsembleUniformInto(signal.re.data(), signal.im.data(), pulse, relaxation, spins, isa,
                              stop);
    return signal;
}

void recordEnsembleUniformInto(double* re, double* im, const PulseSteps& pulse,
                               const UniformRelaxation& relaxation, SpinArrays& spins,
                               simd::Isa isa, const StopCheck& stop)
{
    recordEnsembleUniformInto(re, im, pulse, relaxation, nullptr, spins, isa, stop);
}

void recordEnsembleUniformInto(double* re, double* im, const PulseSteps& pulse,
                               const UniformRelaxation& relaxation, const double* weight,
                               SpinArrays& spins, simd::Isa isa, const StopCheck& stop)
{
    // Must come before the spins are stepped, or they would relax with their own old values.
    shareRelaxation(relaxation, spins);
    // In lanes: the ideal transmitter's gain 1, and weight 1 where none is
    // given (1*M.x = M.x).
    simd::EnsembleBlocks job = simd::ensembleBlocks(pulse, {}, spins);
    // AfterStep matches PlainSignal, which records in after(): a weight of 0.5 and M.x = 0.8 add
    // 0.4 to re[k].
    const simd::SignalRows rows{re, im, weight, simd::SignalAt::AfterStep};
    // The job keeps only a pointer, so rows must outlive runLanes.
    job.signal = &rows;
    if (!simd::runLanes(job, isa, stop))
        simulateEnsemble(pulse, IdealTransmit{pulse}, spins, PlainSignal{re, im, weight}, stop);
}

void recordEnsembleUniformCoilsInto(double* re, double* im, const PulseSteps& pulse,
                                    const UniformRelaxation& relaxation, const ReceiveCoils& S,
                                    SpinArrays& spins, simd::Isa isa, const StopCheck& stop)
{
    shareRelaxation(relaxation, spins);
    simd::EnsembleBlocks job = simd::ensembleBlocks(pulse, {}, spins);
    std::vector<double> laneCoils(simd::coilLaneRoom(S.C));
    simd::SignalRows rows{re, im, nullptr, simd::SignalAt::AfterStep};
    // A count above 0 makes the lane kernel choose its coil recording over the single weighted
    // row.
    rows.coils = S.C;
    rows.sre = S.re;
    rows.sim = S.im;
    // A raw pointer into the local vector, which must stay alive and unresized until the lanes
    // finish.
    rows.laneCoils = laneCoils.data();
    job.signal = &rows;
    if (!simd::runLanes(job, isa, stop))
        simulateEnsemble(pulse, IdealTransmit{pulse}, spins, CoilsSignal<false>{re, im, S, spins},
                         stop);
}

}  // namespace bloch
