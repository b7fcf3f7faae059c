#pragma once

// The step loops of the simulators whose spins see the RF through a complex
// gain: in SIMD lanes where this CPU runs them (see core/simd/fast_ensemble.h),
// the scalar reference loop of ensemble_loop.h otherwise. `isa` forces a set
// (Scalar: the reference loop) for tests and benchmarks.

#include "simd/isa.h"
#include "spin_arrays.h"
#include "stop_check.h"
#include "time_grid.h"

namespace bloch {

// B1 as a complex sensitivity a*exp(i*phi) per spin; a real B1 comes as its
// signed value with phi = 0 and then scales exactly as SimEnsemble's B1 does.
void simulateComplexGain(const PulseSteps& pulse, const double* a, const double* phi,
                         SpinArrays& spins, simd::Isa isa = simd::fastestIsa(),
                         const StopCheck& stop = {});

// The RF exactly as the pulse gives it.
void simulateIdeal(const PulseSteps& pulse, SpinArrays& spins,
                   simd::Isa isa = simd::fastestIsa(), const StopCheck& stop = {});

// C transmit channels, channel c playing RFamp[c], RFphase[c] (N values each,
// on the grid of `pulse`, whose rfx and rfy are not used); a and phi hold each
// spin's C sensitivities in polar form, spin after spin. The reference forms
// every channel's field in polar form per step; the lanes take each channel's
// RF in Cartesian form, formed once per call, times the gain a*(cos phi +
// i*sin phi), which agrees to rounding.
void simulateChannelSum(const PulseSteps& pulse, const double* const* RFamp,
                        const double* const* RFphase, Index C, const double* a,
                        const double* phi, SpinArrays& spins,
                        simd::Isa isa = simd::fastestIsa(), const StopCheck& stop = {});

}  // namespace bloch
