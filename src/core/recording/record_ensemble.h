#pragma once

// The signal a receive coil picks up while an ensemble goes through a pulse:
// each spin is carried as SimEnsemble carries it (B1 a real scale on the RF,
// B0 added to the off-resonance, rotate and relax in every step), and element
// k of the trace is the sum over spins of RS*(Mx + i*My) at the START of step
// k. A complex M carries its imaginary parts as a second vector through the
// same steps; its Mx and My are then complex, which the sum respects.

#include "../receive_coils.h"
#include "../simd/isa.h"
#include "../spin_arrays.h"
#include "../stop_check.h"
#include "../time_grid.h"
#include "signal_trace.h"

namespace bloch {

// B1 and RS: one real transmit scale and one real receive weight per spin.
// Updates every spin's M (and imaginary vector) in place; with N = 0 no step
// runs and the trace is empty. The spins go through SIMD lanes where this CPU
// runs them; `isa` forces a set (Scalar: the reference loop).
SignalTrace recordEnsemble(const PulseSteps& pulse, const double* B1, const double* RS,
                           SpinArrays& spins, simd::Isa isa = simd::fastestIsa(),
                           const StopCheck& stop = {});

// The same, adding each step's sum into re[k] and im[k] (N values each)
// (simd::SignalRows): rows that already hold the sum of earlier spins go on
// from it.
void recordEnsembleInto(double* re, double* im, const PulseSteps& pulse, const double* B1,
                        const double* RS, SpinArrays& spins, simd::Isa isa = simd::fastestIsa(),
                        const StopCheck& stop = {});

// The same with C receive coils in place of RS: re and im hold C*N values,
// value (c, k) at k*C + c, each the sum over spins of S(c)*(Mx + i*My) at the
// start of step k (receive_coils.h), added into as above. Spins of a lane
// block sum in the order the block fixes (ensemble_blocks.h).
void recordEnsembleCoilsInto(double* re, double* im, const PulseSteps& pulse, const double* B1,
                             const ReceiveCoils& S, SpinArrays& spins,
                             simd::Isa isa = simd::fastestIsa(), const StopCheck& stop = {});

}  // namespace bloch
