#pragma once

// Numbers that a double can hold but a physical quantity cannot. Each check
// says why a value is refused (the reason of the error identifier and the
// range wanted), so that every reader of the quantity, from an argument, a
// record field or a table, refuses it the same way.

#include <cstddef>

#include "../core/index.h"
#include "../core/spin_fields.h"

namespace host {

struct ValueCheck {
    const char* reason = nullptr;  // nullptr: the value is fine
    const char* needed = nullptr;  // "a ... is needed"
    bool ok() const { return reason == nullptr; }
};

// T1 or T2, s: 0 relaxes at once and +Inf never; a negative time would make
// the magnetisation grow without bound and NaN would spread through it.
ValueCheck checkRelaxationTime(double T);

// A value of a spin field that holds `values` (a relaxation time, a
// velocity, a diffusion coefficient).
ValueCheck checkSpinValue(bloch::SpinValues values, double v);

// tp, s: a pulse of zero length is no time at all, but a negative or
// unbounded one has no meaning.
ValueCheck checkDuration(double tp);

// The first of the n samples of a waveform that is NaN or infinite, n when
// all are finite. One such sample would carry NaN into every spin it reaches,
// and on through every later step.
bloch::Index firstNotFinite(const double* v, bloch::Index n);

// -0 as +0. A relaxation time of -0 would give exp(-dt/-0) = exp(+Inf) and a
// duration of -0 a step of -0, neither of which means anything but 0.
inline double withoutNegativeZero(double v)
{
    return v + 0.0;
}

// The value as the host prints it: NaN, Inf, -Inf, or %g.
void formatValue(char* out, std::size_t size, double v);

}  // namespace host
