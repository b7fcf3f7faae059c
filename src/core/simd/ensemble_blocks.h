#pragma once

// An ensemble run as the lane kernels see it: plain memory and numbers only.
// The kernels are compiled once per instruction set, so nothing they touch may
// be an inline function or template shared with code built for another set (the
// linker would keep one copy, possibly with instructions this CPU lacks). The
// dispatcher fills this from PulseSteps and SpinArrays in baseline code.

#include "../index.h"

namespace bloch::simd {

// How each spin sees the RF of a step: as the complex product of its transmit
// gain a*(c + i*s) with rfx + i*rfy,
//   bx = a*(c*rfx - s*rfy),  by = a*(s*rfx + c*rfy),
// which turns the RF by the gain's phase and scales it by a. Without c and s
// the gain is real (bx = a*rfx, by = a*rfy, a may be negative); without a it
// is 1 (an ideal transmitter, the RF exactly as the pulse gives it).
struct LaneGains {
    const double* a = nullptr;
    const double* c = nullptr;  // cos(phase) per spin; with s, or neither
    const double* s = nullptr;  // sin(phase) per spin
};

// Per-step signal rows that a run adds into, one value per step summed over
// all spins in spin order (so the sums round as a steps-outer loop's do). Each
// spin adds w*(Mx + i*My) with Mx and My taken as complex numbers: re += w*Mx,
// im += w*My, and where it carries an imaginary vector also re -= w*Miy,
// im += w*Mix, in that order.
enum class SignalAt { BeforeStep, AfterStep };

struct SignalRows {
    double* re = nullptr;            // N values, added into
    double* im = nullptr;            // N values, added into
    const double* weight = nullptr;  // per spin (a receive weight); nullptr: 1
    SignalAt at = SignalAt::AfterStep;
};

struct EnsembleBlocks {
    // The pulse: N steps of length dt, RF in Cartesian form, gradients.
    Index N = 0;
    double dt = 0.0;
    const double* rfx = nullptr;
    const double* rfy = nullptr;
    const double* Gx = nullptr;
    const double* Gy = nullptr;
    const double* Gz = nullptr;

    // The spins: n of each; M in, M out.
    Index n = 0;
    const double* x = nullptr;
    const double* y = nullptr;
    const double* z = nullptr;
    const double* cs = nullptr;
    const double* T1 = nullptr;
    const double* T2 = nullptr;
    const double* M0 = nullptr;
    const double* B0 = nullptr;
    double* Mx = nullptr;
    double* My = nullptr;
    double* Mz = nullptr;
    // Spins with complexM[i] set carry (Mix, Miy, Miz) through the same steps;
    // nullptr: none does.
    const unsigned char* complexM = nullptr;
    double* Mix = nullptr;
    double* Miy = nullptr;
    double* Miz = nullptr;

    LaneGains gain;
    // Where a run also records the transverse sum; nullptr: it does not.
    const SignalRows* signal = nullptr;
};

}  // namespace bloch::simd
