#pragma once

// The series of the half-angle (quaternion) step in half_angle_step.h: cos x and
// sin(x)/x as polynomials in x^2, for half-angles x up to pi/4 (a 90 degree
// step). Constants only, so that the lane kernels and the tests that bound
// these series share them without sharing any code.
//
// The full series are fdlibm's sin and cos kernels (lane_sincos.h), within
// 3.6e-18 (just over 2^-58) of either on the whole range. Smaller steps take
// shorter series:
// Taylor's, to x^(2(n-1)). For x^2 < 1 their terms alternate in sign and fall,
// so the error is below the first term left out, x^(2n)/(2n)! for cos x and
// x^(2n)/(2n+1)! for sin(x)/x; each tier's limit on x^2 keeps that below
// 2^-58: x^2 <= ((2n)! * 2^-58)^(1/n). The coefficients' own rounding
// (2^-53 of each) adds at most 2^-53 * x^2/2, below 2^-63 in every tier
// (tests/cpp/lane_kernel_test.cpp measures both at each limit).

#include "../constants.h"
#include "lane_sincos.h"

namespace bloch::simd::half_angle {

// x^2 at a quarter turn of x, i.e. a 90 degree step: the limit of the form.
constexpr double kLimit = (kPi / 4.0) * (kPi / 4.0);

// The full series, from 1 on.
constexpr int kCosTerms = 8;
constexpr int kSincTerms = 7;
constexpr double kCos[kCosTerms] = {1.0,
                                    -0.5,
                                    sincos_constants::K1,
                                    sincos_constants::K2,
                                    sincos_constants::K3,
                                    sincos_constants::K4,
                                    sincos_constants::K5,
                                    sincos_constants::K6};
constexpr double kSinc[kSincTerms] = {1.0,
                                      sincos_constants::S1,
                                      sincos_constants::S2,
                                      sincos_constants::S3,
                                      sincos_constants::S4,
                                      sincos_constants::S5,
                                      sincos_constants::S6};

// Taylor's coefficients: 1/(2j)! for cos x, 1/(2j+1)! for sin(x)/x, signs
// alternating.
constexpr int kTaylorTerms = 6;
constexpr double kTaylorCos[kTaylorTerms] = {1.0,         -1.0 / 2.0,     1.0 / 24.0,
                                             -1.0 / 720.0, 1.0 / 40320.0, -1.0 / 3628800.0};
constexpr double kTaylorSinc[kTaylorTerms] = {1.0,           -1.0 / 6.0,      1.0 / 120.0,
                                              -1.0 / 5040.0, 1.0 / 362880.0, -1.0 / 39916800.0};

// The tiers: n terms of each series where every lane's x^2 is at most the
// limit (rounded down from ((2n)! * 2^-58)^(1/n)).
constexpr int kShortTerms = 4;
constexpr double kShortLimit = 6.1e-4;  // x up to 0.0247, a step of 2.8 degrees
constexpr int kMidTerms = 6;
constexpr double kMidLimit = 3.4e-2;  // x up to 0.184, a step of 21 degrees

}  // namespace bloch::simd::half_angle
