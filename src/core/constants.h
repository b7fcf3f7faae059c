#pragma once

// The one place these live. Both are the doubles nearest to the exact values,
// written out so that every kernel multiplies by bit-identical constants and the
// simulators agree with each other to the last bit where their arithmetic does.
namespace bloch {

// 2*pi, rad per turn: a field of b Hz turns the magnetisation by 2*pi*b rad/s.
constexpr double kTwoPi = 6.283185307179586;

// pi, rad: the free-precession recorder forms its phase step as (-2*pi*dt)*df.
constexpr double kPi = 3.141592653589793;

}  // namespace bloch
