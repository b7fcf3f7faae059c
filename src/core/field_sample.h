#pragma once

namespace bloch {

// The effective field of one time step in Hz: (bx, by) the RF in the rotating
// frame, bz the off-resonance frequency.
struct FieldSample {
    double bx = 0.0;
    double by = 0.0;
    double bz = 0.0;
};

}  // namespace bloch
