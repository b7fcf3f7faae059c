#include "record_ensemble.h"

#include "../core/ensemble_loop.h"
#include "../core/relax_factors.h"
#include "../core/rotation_step.h"

namespace bloch {

namespace {

// RS*(Mx + i*My) with complex Mx = M.x + i*Mi.x and My = M.y + i*Mi.y: the
// real part gains RS*Re Mx - RS*Im My, the imaginary part RS*Re My + RS*Im Mx,
// each term added on its own so that every build rounds alike.
template <bool CarryImaginary>
inline void addSample(double& re, double& im, double RS, const Vec3& M, const Vec3& Mi)
{
    re += RS * M.x;
    if (CarryImaginary)
        re -= RS * Mi.y;
    im += RS * M.y;
    if (CarryImaginary)
        im += RS * Mi.x;
}

// One spin through every step, adding its share to each signal element before
// the step turns it. The step is exactly SimEnsemble's (same field, same
// rotation, same relaxation), so the final M agrees with it bit for bit.
template <bool CarryImaginary>
void recordSpin(const PulseSteps& pulse, const ScaledRf& rf, double RS, SpinArrays& spins,
                Index i, SignalTrace& signal)
{
    const double dt = pulse.grid.dt;
    const RelaxFactors E = makeRelaxFactors(dt, spins.T1[i], spins.T2[i]);
    const double M0 = spins.M0[i];
    const double cs = spins.cs[i];
    const double B0 = spins.B0[i];
    const Vec3 r = spins.position(i);
    Vec3 M{spins.Mx[i], spins.My[i], spins.Mz[i]};
    Vec3 Mi;
    if (CarryImaginary)
        Mi = {spins.Mix[i], spins.Miy[i], spins.Miz[i]};
    double* re = signal.re.data();
    double* im = signal.im.data();

    for (Index k = 0; k < pulse.grid.N; ++k) {
        addSample<CarryImaginary>(re[k], im[k], RS, M, Mi);
        FieldSample B;
        rf(k, B.bx, B.by);
        B.bz = offResonance(r, cs, pulse.Gx[k], pulse.Gy[k], pulse.Gz[k]) + B0;
        const StepRotation R = stepRotation(B, dt, Sense::Forward);
        M = relax(rotate(R, M), E, M0);
        if (CarryImaginary)
            Mi = relax(rotate(R, Mi), E, M0);
    }

    spins.Mx[i] = M.x;
    spins.My[i] = M.y;
    spins.Mz[i] = M.z;
    if (CarryImaginary) {
        spins.Mix[i] = Mi.x;
        spins.Miy[i] = Mi.y;
        spins.Miz[i] = Mi.z;
    }
}

}  // namespace

SignalTrace recordEnsemble(const PulseSteps& pulse, const double* B1, const double* RS,
                           SpinArrays& spins)
{
    SignalTrace signal = zeroTrace(pulse.grid.N);
    if (pulse.grid.N == 0)
        return signal;
    // Spins outer, steps inner: every signal element still starts from zero
    // and takes the spins' shares in spin order, so the sums are the same to
    // the bit as with steps outer; this order keeps a spin's state and
    // parameters in registers for the whole pulse.
    for (Index i = 0; i < spins.n; ++i) {
        const ScaledRf rf{pulse.rfx, pulse.rfy, B1[i]};
        if (spins.carriesImaginary(i))
            recordSpin<true>(pulse, rf, RS[i], spins, i, signal);
        else
            recordSpin<false>(pulse, rf, RS[i], spins, i, signal);
    }
    return signal;
}

}  // namespace bloch
