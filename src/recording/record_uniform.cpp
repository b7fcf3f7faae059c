#include "record_uniform.h"

#include "../core/relax_factors.h"
#include "../core/rotation_step.h"

namespace bloch {

SignalTrace recordEnsembleUniform(const PulseSteps& pulse, const UniformRelaxation& relaxation,
                                  SpinArrays& spins)
{
    SignalTrace signal = zeroTrace(pulse.grid.N);
    if (pulse.grid.N == 0)
        return signal;
    const double dt = pulse.grid.dt;
    const RelaxFactors E = makeRelaxFactors(dt, relaxation.T1, relaxation.T2);
    const double M0 = relaxation.M0;
    double* re = signal.re.data();
    double* im = signal.im.data();
    // Spins outer, steps inner: every signal element still starts from zero
    // and takes the spins' shares in spin order, so the sums are the same to
    // the bit as with steps outer.
    for (Index i = 0; i < spins.n; ++i) {
        const double cs = spins.cs[i];
        const Vec3 r = spins.position(i);
        Vec3 M{spins.Mx[i], spins.My[i], spins.Mz[i]};
        for (Index k = 0; k < pulse.grid.N; ++k) {
            const FieldSample B{pulse.rfx[k], pulse.rfy[k],
                                offResonance(r, cs, pulse.Gx[k], pulse.Gy[k], pulse.Gz[k])};
            M = rotationStep(M, B, dt, E, M0);
            re[k] += M.x;
            im[k] += M.y;
        }
        spins.Mx[i] = M.x;
        spins.My[i] = M.y;
        spins.Mz[i] = M.z;
    }
    return signal;
}

}  // namespace bloch
