#include "record_precession.h"

#include <cmath>

#include "../core/constants.h"
#include "../core/relax_factors.h"
#include "../core/simd/fast_ensemble.h"

namespace bloch {

namespace {

// The reference loop, one spin at a time.
void precessScalar(const PulseSteps& pulse, SpinArrays& spins, double* sx, double* sy,
                   const StopCheck& stop)
{
    StopPacer pacer(stop);
    const Index N = pulse.grid.N;
    const double dt = pulse.grid.dt;
    // The phase step per Hz of offset, formed once: (-2*pi)*dt, then times df.
    const double turn = (-2.0 * kPi) * dt;
    // Spins outer, steps inner: every signal element still starts from zero
    // and takes the spins' shares in spin order, so the sums are the same to
    // the bit as with steps outer.
    for (Index i = 0; i < spins.n; ++i) {
        double phi = std::atan2(spins.My[i], spins.Mx[i]);
        double a = std::sqrt(spins.Mx[i] * spins.Mx[i] + spins.My[i] * spins.My[i]);
        double Mz = spins.Mz[i];
        const double M0 = spins.M0[i];
        const double cs = spins.cs[i];
        const Vec3 r = spins.position(i);
        // The same for every step of this spin; unused when N = 0.
        const RelaxFactors E = makeRelaxFactors(dt, spins.T1[i], spins.T2[i]);
        for (Index k = 0; k < N; ++k) {
            sx[k] += a * std::cos(phi);
            sy[k] += a * std::sin(phi);
            phi += turn * offResonance(r, cs, pulse.Gx[k], pulse.Gy[k], pulse.Gz[k]);
            a *= E.E2;
            // Recovery as a blend of Mz and M0. Equal in exact arithmetic to
            // the rotation step's (Mz - M0)*E1 + M0, it rounds differently, so
            // this Mz need not match the rotating simulators' to the bit.
            Mz = Mz * E.E1 + (1.0 - E.E1) * M0;
            pacer.done(1.0);
        }
        spins.Mx[i] = a * std::cos(phi);
        spins.My[i] = a * std::sin(phi);
        spins.Mz[i] = Mz;
    }
}

}  // namespace

SignalTrace recordPrecession(const PulseSteps& pulse, SpinArrays& spins, simd::Isa isa,
                             const StopCheck& stop)
{
    SignalTrace signal = zeroTrace(pulse.grid.N);
    recordPrecessionInto(signal.re.data(), signal.im.data(), pulse, spins, isa, stop);
    return signal;
}

void recordPrecessionInto(double* sx, double* sy, const PulseSteps& pulse, SpinArrays& spins,
                          simd::Isa isa, const StopCheck& stop)
{
    simd::PrecessionBlocks job;
    static_cast<simd::GradientSteps&>(job) = simd::gradientSteps(pulse);
    static_cast<simd::SpinBlocks&>(job) = simd::spinBlocks(spins);
    job.sx = sx;
    job.sy = sy;
    if (!simd::runLanes(job, isa, stop))
        precessScalar(pulse, spins, sx, sy, stop);
}

}  // namespace bloch
