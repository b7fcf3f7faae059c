#pragma once

// The design's (scale factor, offset) pairs as the lane kernels carry them:
// W pairs at once, one per lane, through the steps of one waveform. Plain
// memory and numbers only: the kernels are compiled once per instruction
// set (pair_lane_kernels.cpp), so nothing they touch may be an inline
// function shared with code built for another set (core/simd/ensemble_blocks.h).
//
// A pair's spin sees in step j the field (sc*x_j, sc*y_j, f) Hz, and turns
// as spinorStep turns it. The kernels take a block through a run of steps
// [k0, k1) and keep its spinors in the block between calls, so the caller
// can split the steps into runs (and ask its stop check between them).

#include "../index.h"
#include "../simd/isa.h"

namespace bloch::simd {

// Lanes of a block: room for the widest set; a set of W lanes uses the
// first W of each row.
constexpr int kPairLanes = 8;

// What every block shares: the waveform, N samples in Hz, and the step;
// the samples' part of the half-angle vector, (ax, ay) = -pi*dt*(x, y), and
// r2 = ax^2 + ay^2, formed once for all pairs.
struct PairSteps {
    const double* x = nullptr;
    const double* y = nullptr;
    Index N = 0;
    double dt = 0.0;
    const double* ax = nullptr;
    const double* ay = nullptr;
    const double* r2 = nullptr;
};

// One block of pairs: its constants and its spinors as the last run left
// them, each row one value per lane. Lanes past the block's last pair hold
// sc = f = 0 (a zero field) and a gradient factor of 0; nothing they give
// is read.
struct PairBlock {
    alignas(64) double sc[kPairLanes];
    alignas(64) double f[kPairLanes];
    // The factor of each pair's overlap derivative in the gradient,
    // weight * 2R * (-pi*dt*sc).
    alignas(64) double factor[kPairLanes];
    // The state and the costate: re0, re1, im0, im1 (Spinor's order).
    alignas(64) double psi[4][kPairLanes];
    alignas(64) double lambda[4][kPairLanes];
};

// Lane sums of a run's gradient: for step k of the run [k0, k1), the W
// lanes' factor * dR/dx_k at gx[(k - k0)*W + lane] (likewise gy), added
// into.
struct PairSums {
    double* gx = nullptr;
    double* gy = nullptr;
};

// The entries of each set's unit (pair_lane_kernels.cpp, compiled once per
// set of core/simd/isa_list.h). pairStates carries psi through steps
// [k0, k1); pairGradients carries psi (the state before the step) and lambda
// (the costate, after it) together and adds the gradient terms into `sums`.
// pairTrack is pairStates keeping psi before every step in `track` (step k
// of the run at track + (k - k0)*4*W, rows re0, re1, im0, im1 of W);
// pairGradientsBack carries lambda back from the run's end (lambda_k1 in
// the block) through steps k1 - 1 down to k0, reading psi from the track.
struct PairKernels {
    void (*pairStates)(const PairSteps& s, PairBlock& b, Index k0, Index k1);
    void (*pairGradients)(const PairSteps& s, PairBlock& b, Index k0, Index k1,
                          const PairSums& sums);
    void (*pairTrack)(const PairSteps& s, PairBlock& b, Index k0, Index k1, double* track);
    void (*pairGradientsBack)(const PairSteps& s, PairBlock& b, Index k0, Index k1,
                              const double* track, const PairSums& sums);
};

#define BLOCH_PAIR_KERNELS_OF(Enum, set, ...) \
    namespace set {                           \
    extern const PairKernels kPairKernels;    \
    }
BLOCH_LANE_SETS(BLOCH_PAIR_KERNELS_OF)
#undef BLOCH_PAIR_KERNELS_OF

// The same through the unit of `isa` (compiled in baseline code, so any
// unit may be picked at run time); nothing where it is Scalar or the lane
// kernels are not built. Call only where isaSupported(isa).
void pairStates(Isa isa, const PairSteps& s, PairBlock& b, Index k0, Index k1);
void pairGradients(Isa isa, const PairSteps& s, PairBlock& b, Index k0, Index k1,
                   const PairSums& sums);
void pairTrack(Isa isa, const PairSteps& s, PairBlock& b, Index k0, Index k1, double* track);
void pairGradientsBack(Isa isa, const PairSteps& s, PairBlock& b, Index k0, Index k1,
                       const double* track, const PairSums& sums);

}  // namespace bloch::simd
