#pragma once

// The field a single spin sees in each step of a pulse: the RF in Cartesian
// form, unscaled, and the off-resonance f + x*Gx + y*Gy + z*Gz of a spin at
// r with frequency offset f. Built once per call, before the first step, and
// shared by the pulse-driven tracers.

#include <vector>

#include "../core/time_grid.h"
#include "../core/vec3.h"
#include "trajectory.h"

namespace bloch {

class PulseField {
public:
    PulseField(const PulseSteps& pulse, double f, const Vec3& r);

    // bx and by are the pulse's own RF rows, bz this field's row; valid as
    // long as both live.
    FieldRows rows() const { return {rfx_, rfy_, bz_.data()}; }

private:
    const double* rfx_;
    const double* rfy_;
    std::vector<double> bz_;  // Hz, one per step
};

}  // namespace bloch
