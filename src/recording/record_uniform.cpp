#include "record_uniform.h"

#include "../core/ensemble_loop.h"
#include "../core/simd/fast_ensemble.h"

namespace bloch {

namespace {

// Mx + i*My after every step, unweighted.
struct PlainSignal {
    double* re;
    double* im;

    struct Seen {
        double* re;
        double* im;
        void before(Index, const Vec3&, const Vec3&) const {}
        void after(Index k, const Vec3& M, const Vec3&) const
        {
            re[k] += M.x;
            im[k] += M.y;
        }
    };
    Seen forSpin(Index) const { return {re, im}; }
};

}  // namespace

SignalTrace recordEnsembleUniform(const PulseSteps& pulse, const UniformRelaxation& relaxation,
                                  SpinArrays& spins, simd::Isa isa, const StopCheck& stop)
{
    SignalTrace signal = zeroTrace(pulse.grid.N);
    recordEnsembleUniformInto(signal.re.data(), signal.im.data(), pulse, relaxation, spins, isa,
                              stop);
    return signal;
}

void recordEnsembleUniformInto(double* re, double* im, const PulseSteps& pulse,
                               const UniformRelaxation& relaxation, SpinArrays& spins,
                               simd::Isa isa, const StopCheck& stop)
{
    // One set of relaxation parameters for all, and no main-field offset: B0
    // stays +0, which adds nothing to the off-resonance.
    spins.T1.assign(spins.n, relaxation.T1);
    spins.T2.assign(spins.n, relaxation.T2);
    spins.M0.assign(spins.n, relaxation.M0);
    spins.B0.assign(spins.n, 0.0);
    // In lanes: the ideal transmitter's gain 1, and weight 1 (1*M.x = M.x).
    simd::EnsembleBlocks job = simd::ensembleBlocks(pulse, {}, spins);
    const simd::SignalRows rows{re, im, nullptr, simd::SignalAt::AfterStep};
    job.signal = &rows;
    if (!simd::runLanes(job, isa, stop))
        simulateEnsemble(pulse, IdealTransmit{pulse}, spins, PlainSignal{re, im}, stop);
}

}  // namespace bloch
