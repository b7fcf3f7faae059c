#pragma once

#include <cmath>

namespace bloch {

// A complex transmit sensitivity re + i*im in polar form a*exp(i*phi): a the
// magnitude (a factor on the RF amplitude), phi the phase it adds to the RF.
// Taken once per spin and channel; neither changes during a pulse.
struct PolarGain {
    double a = 1.0;
    double phi = 0.0;  // rad, in [-pi, pi]; a negative real value gives pi
};

inline PolarGain polarGain(double re, double im)
{
    return {std::sqrt(re * re + im * im), std::atan2(im, re)};
}

}  // namespace bloch
