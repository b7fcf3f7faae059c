#pragma once

#include <cstdint>
#include <vector>

#include "index.h"
#include "vec3.h"

namespace bloch {

// The steps of a pulse; step k holds sample k of every waveform constant for
// its whole length. Most pulses are N equal steps of length dt = tp / N. A
// pulse may instead give each step its own length: then step k lasts
// lengths[lengthOf[k]], one of the D distinct lengths the pulse holds, so that
// whatever depends on a step's length alone (a spin's relaxation factors, say)
// is formed once per distinct length, not once per step.
struct TimeGrid {
    Index N = 0;
    double dt = 0.0;  // every step's length; NaN where the steps differ
    Index D = 0;      // distinct lengths; 0 for equal steps
    const double* lengths = nullptr;          // D lengths, s
    const std::uint32_t* lengthOf = nullptr;  // N indices into lengths; nullptr: equal steps

    bool equalSteps() const { return lengthOf == nullptr; }
    // Distinct lengths, at least one, and length d: for equal steps one, dt.
    Index lengthCount() const { return lengthOf ? D : 1; }
    double length(Index d) const { return lengthOf ? lengths[d] : dt; }
    // Which distinct length step k has, and its length.
    Index lengthIndex(Index k) const { return lengthOf ? lengthOf[k] : 0; }
    double stepLength(Index k) const { return lengthOf ? lengths[lengthOf[k]] : dt; }
    // Whether some length serves more than one step, so that what depends on
    // the length alone, formed once per length, is formed fewer times than
    // once per step. Where every step has a length of its own, a table per
    // length would only add its memory (and narrow the groups of spins that
    // keep one) to the same work: those loops form each step's factors as
    // they take it.
    bool lengthsRepeat() const { return !lengthOf || D < N; }
};

inline TimeGrid makeTimeGrid(double tp, Index N)
{
    return {N, tp / static_cast<double>(N)};
}

// What a grid of steps of several lengths points into: each distinct length
// once, in the order of its first step, and per step the index of its own.
struct StepLengths {
    std::vector<double> lengths;
    std::vector<std::uint32_t> lengthOf;
};

StepLengths distinctLengths(const double* durations, Index N);

// The grid of `lengths`, pointing into it, as steps of several lengths even
// where they are all equal.
TimeGrid gridOf(const StepLengths& lengths);

// The grid of N steps of the given durations (s, one per step). N equal
// durations are N equal steps of exactly that length, the grid makeTimeGrid
// gives for tp = N * dt, and `store` stays empty; otherwise `store` holds the
// distinct lengths and the grid points into it.
TimeGrid makeTimeGrid(const double* durations, Index N, StepLengths& store);

// The RF in Cartesian form, computed once per call and shared by all spins.
struct RfComponents {
    std::vector<double> rfx;  // RFamp[k] * cos(RFphase[k]), Hz
    std::vector<double> rfy;  // RFamp[k] * sin(RFphase[k]), Hz
};

RfComponents makeRfComponents(const double* RFamp, const double* RFphase, Index N);

// A pulse as the step loops see it: the time grid, the RF in Cartesian form and
// the three gradient waveforms (Hz per unit of position), each N long.
struct PulseSteps {
    TimeGrid grid;
    const double* rfx = nullptr;
    const double* rfy = nullptr;
    const double* Gx = nullptr;
    const double* Gy = nullptr;
    const double* Gz = nullptr;
    // An off-resonance that every spin shares, Hz per step (a moving
    // object's G.d, bulk_motion.h), added to each spin's own; nullptr: none.
    const double* common = nullptr;
    // The middle of each step (N values, s from the start of step 1), where
    // moving spins take their positions (spin_path.h); nullptr: not formed,
    // and the loops form it where spins move.
    const double* tmid = nullptr;
};

// The middle of every step of `grid`, s from the start of the first: for
// equal steps (k + 1/2)*dt; otherwise each step's start, the lengths before
// it summed with their rounding errors carried along (so that it is within
// about an ulp of the exact sum however many steps come before), plus half
// its length.
std::vector<double> stepMiddles(const TimeGrid& grid);

// The start of each of the grid's steps and, last, its end (N + 1 values),
// s from the start of the first, summed as stepMiddles sums them.
std::vector<double> stepStarts(const TimeGrid& grid);

// Off-resonance of a spin at r in a step, Hz: offset + r.G summed left to right.
// The order of the sum is fixed so that every simulator rounds alike.
inline double offResonance(const Vec3& r, double offset, double gx, double gy, double gz)
{
    return ((offset + r.x * gx) + r.y * gy) + r.z * gz;
}

}  // namespace bloch
