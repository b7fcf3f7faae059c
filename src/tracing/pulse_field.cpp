/*
 * Computes a spin's off-resonance for each step up front and keeps the pulse's RF rows by pointer.
 */
#include "pulse_field.h"

namespace bloch {

PulseField::PulseField(const PulseSteps& pulse, double f, const Vec3& r)
    : rfx_(pulse.rfx), rfy_(pulse.rfy), bz_(pulse.grid.N)
{
    for (Index k = 0; k < pulse.grid.N; ++k)
        bz_[k] = offResonance(r, f, pulse.Gx[k], pulse.Gy[k], pulse.Gz[k]);
}

}  // namespace bloch
