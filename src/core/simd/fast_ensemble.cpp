#include "fast_ensemble.h"

#include "../ensemble_loop.h"
#include "gain_transmit.h"
#include "lane_entries.h"

namespace bloch::simd {

EnsembleBlocks ensembleBlocks(const PulseSteps& pulse, const LaneGains& gain, SpinArrays& spins)
{
    EnsembleBlocks job;
    job.N = pulse.grid.N;
    job.dt = pulse.grid.dt;
    job.rfx = pulse.rfx;
    job.rfy = pulse.rfy;
    job.Gx = pulse.Gx;
    job.Gy = pulse.Gy;
    job.Gz = pulse.Gz;
    job.n = spins.n;
    job.x = spins.x.data();
    job.y = spins.y.data();
    job.z = spins.z.data();
    job.cs = spins.cs.data();
    job.T1 = spins.T1.data();
    job.T2 = spins.T2.data();
    job.M0 = spins.M0.data();
    job.B0 = spins.B0.data();
    job.Mx = spins.Mx.data();
    job.My = spins.My.data();
    job.Mz = spins.Mz.data();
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
