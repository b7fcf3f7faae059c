#pragma once

#include <vector>

#include "index.h"
#include "vec3.h"

namespace bloch {

// A pulse of N equal steps of length dt = tp / N; step k holds sample k of
// every waveform constant for its whole length.
struct TimeGrid {
    Index N = 0;
    double dt = 0.0;
};

inline TimeGrid makeTimeGrid(double tp, Index N)
{
    return {N, tp / static_cast<double>(N)};
}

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
};

// Off-resonance of a spin at r in a step, Hz: offset + r.G summed left to right.
// The order of the sum is fixed so that every simulator rounds alike.
inline double offResonance(const Vec3& r, double offset, double gx, double gy, double gz)
{
    return ((offset + r.x * gx) + r.y * gy) + r.z * gz;
}

}  // namespace bloch
