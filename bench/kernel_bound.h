#pragma once

// The lane kernel against its FMA bound: the multiplies and fused
// multiply-adds that each form of a step takes (counted from the kernel's
// code, kernel_bound.cpp), the rate at which this machine's FMA units take
// them (a loop of independent fused multiply-adds in registers on the widest
// set, on one thread and on every core at once, measured in the same run),
// and so the least time a job could take in the lanes: a divide of its
// counted operations by that rate. The adds, loads, stores, compares and
// blends run beside them on other units and are not counted; the exact
// form's square root and divisions (RF on) run on the divider, also not
// counted.

#include "core/simd/ensemble_blocks.h"
#include "rate_reporter.h"

// The multiplies and FMAs (lane vectors, so per spin-step) of a job through
// the kernel of W lanes, step by step and block by block as the kernel
// chooses its forms: the half-angle form by tier (or a blend of tiers), the
// exact form with the RF off or on, a step that repeats the one before (its
// turn alone), and the signal's terms where the job records.
struct OperationCount {
    double ops = 0;        // multiplies and FMAs, summed over blocks and steps
    double blockSteps = 0;  // blocks x steps
    double spinSteps = 0;   // spins x steps
    double halfAngle = 0, blend = 0, exactOff = 0, exactOn = 0, repeated = 0;  // block-steps
};

OperationCount countOperations(const bloch::simd::EnsembleBlocks& job, int W);

// The FMA units' rate in lane operations per second per thread, with
// `threads` threads at it at once (best of several).
double fmaLaneRate(unsigned threads);

// A round of that among the rounds it is set against (so that it shares
// their load), and the best of the rounds run (measured afresh where none
// ran). The round's rate stands under the spin_steps_per_s counter.
void registerFmaRound(unsigned threads, int round);
double bestFmaRate(const RateReporter& reporter, unsigned threads);

// Rounds of the kernel on a job made for each path (half-angle of the
// shortest and the longest series, a blend of tiers, the exact form with the
// RF off and on, the recording), on one core.
void registerPathBounds();

// Each path's rate against its bound: spin-steps per second, ns per
// spin-step, the bound's, and the fraction of the bound reached.
void printPathBounds(const RateReporter& reporter);
