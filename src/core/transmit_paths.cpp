#include "transmit_paths.h"

#include <cmath>
#include <vector>

#include "ensemble_loop.h"
#include "simd/channel_lanes.h"
#include "simd/fast_ensemble.h"

namespace bloch {

void simulateComplexGain(const PulseSteps& pulse, const double* a, const double* phi,
                         SpinArrays& spins, simd::Isa isa, const StopCheck& stop)
{
    // cos 0 = 1 and sin 0 = 0 exactly, so a gain on the real axis takes the
    // real form in the lanes too.
    std::vector<double> c(spins.n), s(spins.n);
    for (Index i = 0; i < spins.n; ++i) {
        c[i] = std::cos(phi[i]);
        s[i] = std::sin(phi[i]);
    }
    if (!simd::runLanes(simd::ensembleBlocks(pulse, {a, c.data(), s.data()}, spins), isa, stop))
        simulateEnsemble(pulse, ComplexScaleTransmit{pulse, a, phi}, spins, NoRecording{}, stop);
}

void simulateIdeal(const PulseSteps& pulse, SpinArrays& spins, simd::Isa isa,
                   const StopCheck& stop)
{
    if (!simd::runLanes(simd::ensembleBlocks(pulse, {}, spins), isa, stop))
        simulateEnsemble(pulse, IdealTransmit{pulse}, spins, NoRecording{}, stop);
}

void simulateChannelSum(const PulseSteps& pulse, const double* const* RFamp,
                        const double* const* RFphase, Index C, const double* a,
                        const double* phi, SpinArrays& spins, simd::Isa isa,
                        const StopCheck& stop)
{
    // Each step sums every channel's field, so a step costs about C rotations.
    const double cost = static_cast<double>(C > 0 ? C : 1);
    const Index N = pulse.grid.N;
    const Index n = spins.n;
    if (N == 0 || n == 0 || !simd::isaSupported(isa) || isa == simd::Isa::Scalar) {
        simulateEnsemble(pulse, ChannelSumTransmit{RFamp, RFphase, C, a, phi}, spins,
                         NoRecording{}, stop, cost);
        return;
    }
    // Each channel's RF in Cartesian form, shared by all spins, and the
    // gains channel after channel, as the lanes read them.
    const simd::ChannelLanes lanes(RFamp, RFphase, C, N, a, phi, n);
    simd::EnsembleBlocks job = simd::ensembleBlocks(pulse, lanes.gains(), spins);
    job.channels = lanes.rows();
    if (!simd::runLanes(job, isa, stop))
        simulateEnsemble(pulse, ChannelSumTransmit{RFamp, RFphase, C, a, phi}, spins,
                         NoRecording{}, stop, cost);
}

}  // namespace bloch
