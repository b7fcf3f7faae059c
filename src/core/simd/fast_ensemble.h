#pragma once

// The ensemble loop on the fast path: spins carried W at a time through the
// steps in the lanes of the widest instruction set this CPU has, the scalar
// loop of ensemble_loop.h where no lane kernel runs. Both give the same result
// to rounding (the lanes differ only by a vectorised sincos within about
// 1 ulp); the zero-field rule holds bit for bit in either.
//
// A simulator plugs in by describing how its spins see the RF as LaneGains
// (real scale, complex gain, or none) and calling simulateEnsembleFast. One
// that also records a per-step signal fills EnsembleBlocks::signal, calls
// runLanes, and runs its own scalar loop when that returns false; one with
// several transmit channels fills EnsembleBlocks::channels the same way.

#include <vector>

#include "../spin_arrays.h"
#include "../stop_check.h"
#include "../time_grid.h"
#include "ensemble_blocks.h"
#include "isa.h"

namespace bloch::simd {

// The lane kernels' views of a pulse's grid and gradients, and of the spins.
GradientSteps gradientSteps(const PulseSteps& pulse);
SpinBlocks spinBlocks(SpinArrays& spins);

// The lane kernels' view of a run: `spins` through `pulse` with these gains.
// M (and the imaginary vectors where carried) are updated through it.
EnsembleBlocks ensembleBlocks(const PulseSteps& pulse, const LaneGains& gain, SpinArrays& spins);

// The relaxation factors of spins [i0, i1) of `s` for each distinct step
// length, as the lanes of width W read them (SpinBlocks::relax), into
// `store`: formed once per spin and length, for all the steps of a call.
// Given B0 (an ensemble run whose lengths repeat, offsetsInTable), each
// length also holds the offsets' share of the half-angle vector,
// pi*(cs*dt) + pi*(B0*dt), 0 past the last spin: the same sum the lanes form
// for equal steps. The table starts on a
// 64-byte boundary (the widest lane vector), so that no lane vector read from
// it straddles two cache lines: read at every step, straddling loads cost the
// step loop a tenth of its speed. Returns where it starts in `store`.
const double* laneRelaxTable(const GradientSteps& g, const SpinBlocks& s, const double* B0,
                             Index i0, Index i1, int W, std::vector<double>& store);

// Whether an ensemble run keeps a table per length (its factors and its
// scaled offsets): where lengths repeat (each taken by four steps or more on
// average). Where they repeat little, forming and reading a table would cost
// more than the lanes' own products and exp at each step, and a table of
// many lengths would narrow the groups of spins to fit it.
inline bool offsetsInTable(const GradientSteps& g)
{
    return g.lengthOf && g.N >= 4 * g.D;
}

// Runs the job in the lanes of `isa` and returns true; returns false, having
// done nothing, when `isa` is Scalar or cannot run here. The job goes through
// in tiles of spins x steps (core/stop_check.h), asking `stop` between them.
bool runLanes(const EnsembleBlocks& job, Isa isa, const StopCheck& stop = {});

// The same for free precession (see PrecessionBlocks), in tiles of spins.
bool runLanes(const PrecessionBlocks& job, Isa isa, const StopCheck& stop = {});

// sin and cos of n angles through the lanes' sincos of `isa`, for tests of its
// accuracy; returns false, having done nothing, when `isa` is Scalar or cannot
// run here.
bool sincosLanes(const double* theta, Index n, double* s, double* c, Isa isa);

// exp of n arguments through the lanes' exp of `isa` (lane_exp.h), for tests
// of its accuracy; returns false, having done nothing, when `isa` is Scalar or
// cannot run here.
bool expLanes(const double* x, Index n, double* e, Isa isa);

// simulateEnsemble(pulse, GainTransmit{pulse, gain}, spins), in lanes where
// `isa` runs. Forcing a narrower set (or Scalar) is for tests and benchmarks.
void simulateEnsembleFast(const PulseSteps& pulse, const LaneGains& gain, SpinArrays& spins,
                          Isa isa = fastestIsa(), const StopCheck& stop = {});

}  // namespace bloch::simd
