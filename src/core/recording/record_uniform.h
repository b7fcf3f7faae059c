#pragma once

// The signal of an ensemble that shares one set of relaxation parameters:
// every spin turns about (rfx, rfy, cs + r.G) in each step (the RF unscaled,
// no main-field offset), then relaxes with the common T1, T2 and M0; element
// k of the trace is the sum over spins of Mx + i*My AFTER step k.

#include "../receive_coils.h"
#include "../simd/isa.h"
#include "../spin_arrays.h"
#include "../stop_check.h"
#include "../time_grid.h"
#include "signal_trace.h"

namespace bloch {

struct UniformRelaxation {
    double T1 = 0.0;  // s
    double T2 = 0.0;  // s
    double M0 = 0.0;  // as M
};

// Gives every spin the shared T1, T2 and M0, and B0 = 0.
void shareRelaxation(const UniformRelaxation& relaxation, SpinArrays& spins);

// Uses each spin's r, cs and real M only (its T1, T2, M0 and B0 entries are
// overwritten with the shared values and 0); updates M in place. With N = 0 no
// step runs and the trace is empty. Lanes where they run, as recordEnsemble.
SignalTrace recordEnsembleUniform(const PulseSteps& pulse, const UniformRelaxation& relaxation,
                                  SpinArrays& spins, simd::Isa isa = simd::fastestIsa(),
                                  const StopCheck& stop = {});

// The same, adding into re and im (N values each) as recordEnsembleInto does.
void recordEnsembleUniformInto(double* re, double* im, const PulseSteps& pulse,
                               const UniformRelaxation& relaxation, SpinArrays& spins,
                               simd::Isa isa = simd::fastestIsa(), const StopCheck& stop = {});

// The same with a real weight per spin on its Mx + i*My (nullptr: 1, as above).
void recordEnsembleUniformInto(double* re, double* im, const PulseSteps& pulse,
                               const UniformRelaxation& relaxation, const double* weight,
                               SpinArrays& spins, simd::Isa isa = simd::fastestIsa(),
                               const StopCheck& stop = {});

// The same with C receive coils: re and im hold C*N values, value (c, k)
// at k*C + c, each the sum over spins of S(c)*(Mx + i*My) after step k, as
// recordEnsembleCoilsInto adds them.
void recordEnsembleUniformCoilsInto(double* re, double* im, const PulseSteps& pulse,
                                    const UniformRelaxation& relaxation, const ReceiveCoils& S,
                                    SpinArrays& spins, simd::Isa isa = simd::fastestIsa(),
                                    const StopCheck& stop = {});

}  // namespace bloch
