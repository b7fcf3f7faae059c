#pragma once

// Free precession with the RF off: a signal acquisition. Nothing tips the
// magnetisation, so each spin's transverse part is carried as a magnitude a
// and an unwrapped phase phi, turning by -2*pi*df*dt per step and decaying by
// E2, while Mz recovers towards M0. Element k of the trace is the sum over
// spins of a*cos(phi) + i*a*sin(phi) at the START of step k.

#include "../simd/isa.h"
#include "../spin_arrays.h"
#include "../stop_check.h"
#include "../time_grid.h"
#include "signal_trace.h"

namespace bloch {

// Uses the grid and the gradients of the pulse (not its RF) and each spin's
// r, cs, T1, T2, M0 and real M; no main-field offset. Writes the final M back
// into the spins in Cartesian form, also when N = 0 (then Mx and My come back
// through their polar form, equal to the input to rounding). Lanes where they
// run, as recordEnsemble; phase, magnitude and M agree with the scalar loop to
// the bit, the sums to rounding (their cos and sin are vectorised).
SignalTrace recordPrecession(const PulseSteps& pulse, SpinArrays& spins,
                             simd::Isa isa = simd::fastestIsa(), const StopCheck& stop = {});

// The same, adding the sums into sx and sy (N values each) in spin order, as
// recordEnsembleInto does.
void recordPrecessionInto(double* sx, double* sy, const PulseSteps& pulse, SpinArrays& spins,
                          simd::Isa isa = simd::fastestIsa(), const StopCheck& stop = {});

}  // namespace bloch
