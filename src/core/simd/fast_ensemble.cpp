#include "fast_ensemble.h"

#include "../ensemble_loop.h"
#include "gain_transmit.h"
#include "lane_entries.h"

namespace bloch::simd {

GradientSteps gradientSteps(const PulseSteps& pulse)
{
    return {pulse.grid.N, pulse.grid.dt, pulse.Gx, pulse.Gy, pulse.Gz};
}

SpinBlocks spinBlocks(SpinArrays& spins)
{
    return {spins.n,         spins.x.data(),  spins.y.data(),  spins.z.data(),
            spins.cs.data(), spins.T1.data(), spins.T2.data(), spins.M0.data(),
            spins.Mx.data(), spins.My.data(), spins.Mz.data()};
}

EnsembleBlocks ensembleBlocks(const PulseSteps& pulse, const LaneGains& gain, SpinArrays& spins)
{
    EnsembleBlocks job;
    static_cast<GradientSteps&>(job) = gradientSteps(pulse);
    static_cast<SpinBlocks&>(job) = spinBlocks(spins);
    job.rfx = pulse.rfx;
    job.rfy = pulse.rfy;
    job.B0 = spins.B0.data();
    if (!spins.complexM.empty()) {
        job.complexM = spins.complexM.data();
        job.Mix = spins.Mix.data();
        job.Miy = spins.Miy.data();
        job.Miz = spins.Miz.data();
    }
    job.gain = gain;
    return job;
}

bool runLanes(const EnsembleBlocks& job, Isa isa)
{
    if (!isaSupported(isa))
        return false;
#if defined(BLOCH_LANE_KERNELS)
    switch (isa) {
    case Isa::Sse2: sse2::simulateBlocks(job); return true;
    case Isa::Avx2: avx2::simulateBlocks(job); return true;
    case Isa::Avx512: avx512::simulateBlocks(job); return true;
    case Isa::Scalar: break;
    }
#else
    (void)job;
#endif
    return false;
}

bool runLanes(const PrecessionBlocks& job, Isa isa)
{
    if (!isaSupported(isa))
        return false;
#if defined(BLOCH_LANE_KERNELS)
    switch (isa) {
    case Isa::Sse2: sse2::precessBlocks(job); return true;
    case Isa::Avx2: avx2::precessBlocks(job); return true;
    case Isa::Avx512: avx512::precessBlocks(job); return true;
    case Isa::Scalar: break;
    }
#else
    (void)job;
#endif
    return false;
}

bool sincosLanes(const double* theta, Index n, double* s, double* c, Isa isa)
{
    if (!isaSupported(isa))
        return false;
#if defined(BLOCH_LANE_KERNELS)
    switch (isa) {
    case Isa::Sse2: sse2::sincosLanes(theta, n, s, c); return true;
    case Isa::Avx2: avx2::sincosLanes(theta, n, s, c); return true;
    case Isa::Avx512: avx512::sincosLanes(theta, n, s, c); return true;
    case Isa::Scalar: break;
    }
#else
    (void)theta;
    (void)n;
    (void)s;
    (void)c;
#endif
    return false;
}

void simulateEnsembleFast(const PulseSteps& pulse, const LaneGains& gain, SpinArrays& spins,
                          Isa isa)
{
    if (!runLanes(ensembleBlocks(pulse, gain, spins), isa))
        simulateEnsemble(pulse, GainTransmit{pulse, gain}, spins);
}

}  // namespace bloch::simd
