#pragma once

#include <cfloat>
#include <cmath>

namespace bloch {

// A complex transmit sensitivity re + i*im in polar form a*exp(i*phi): a the
// magnitude (a factor on the RF amplitude), phi the phase it adds to the RF.
// Taken once per spin and channel; neither changes during a pulse.
struct PolarGain {
    double a = 1.0;
    double phi = 0.0;  // rad, in [-pi, pi]; a negative real value gives pi
};

// The square re*re + im*im leaves the double range for parts beyond about
// 1.3e154 (overflow) or below about 1.5e-154 (underflow, where it loses
// digits or vanishes) although the magnitude itself is a fine double. There,
// and only there, a is formed by scaling as hypot does; elsewhere the plain
// formula stands, bit for bit.
inline double gainMagnitude(double re, double im)
{
    const double a = std::sqrt(re * re + im * im);
    if (a <= DBL_MAX && a >= 0x1p-500)
        return a;
    return std::hypot(re, im);
}

inline PolarGain polarGain(double re, double im)
{
    return {gainMagnitude(re, im), std::atan2(im, re)};
}

}  // namespace bloch
