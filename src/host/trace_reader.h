#pragma once

// The first four arguments of the pulse-driven single-spin tracers: frequency
// offset f, position r, magnetisation M and the pulse, read by position from
// its element 0. Only real parts are read.

#include "../core/vec3.h"
#include "pulse_reader.h"

namespace host {

struct SpinTrace {
    double f = 0.0;   // Hz
    bloch::Vec3 r;    // unit of position of the gradients
    bloch::Vec3 M;
    PulseInput pulse;
};

SpinTrace readSpinTrace(const Call& call);

}  // namespace host
