#pragma once

// The random walk of a diffusing spin: after each step of length dt, a spin
// of diffusion coefficient D moves by a Gaussian displacement of variance
// 2*D*dt along each axis. The displacement of spin i of a call (counted
// from 0, whatever chunk or thread carries it) at step k is drawn from
// Random123's Philox4x32-10, keyed by the call's seed, at the counter
// (i, k): so a call gives the same walk for every thread count and chunking,
// and again for the same seed. The normal numbers come from the draw's four
// words by Box-Muller (simd/walk_normals.h), which the lane kernels repeat
// to the bit.

#include <Random123/philox.h>

#include <cmath>
#include <cstdint>

#include "index.h"
#include "simd/walk_normals.h"
#include "vec3.h"

namespace bloch {

// One lane of plain doubles, for walk_normals.h in the scalar loops.
struct ScalarWalkLane {
    using V = double;
    static constexpr int W = 1;
    static V set1(double v) { return v; }
    static V sqrt(V v) { return std::sqrt(v); }
};

// The standard deviation of a step's displacement per axis, sqrt(2*D*dt):
// the lanes form the same product.
inline double walkSpread(double D, double dt)
{
    return std::sqrt((2.0 * D) * dt);
}

// Three independent standard normal numbers of spin `spin` at step `step`.
inline Vec3 walkNormals(std::uint64_t seed, std::uint64_t spin, std::uint64_t step)
{
    using Philox = r123::Philox4x32;
    const Philox::ctr_type counter = {{std::uint32_t(spin & 0xFFFFFFFFu),
                                       std::uint32_t(spin >> 32),
                                       std::uint32_t(step & 0xFFFFFFFFu),
                                       std::uint32_t(step >> 32)}};
    const Philox::key_type key = {{std::uint32_t(seed & 0xFFFFFFFFu), std::uint32_t(seed >> 32)}};
    const Philox::ctr_type words = Philox()(counter, key);
    Vec3 g;
    simd::walkNormals<ScalarWalkLane>(words[0], words[1], words[2], words[3], g.x, g.y, g.z);
    return g;
}

// The position after the step: r plus spread times the step's normals. A
// spread of 0 (D = 0, or a step of no length) leaves r exactly as it was.
inline Vec3 walkStep(const Vec3& r, double spread, std::uint64_t seed, std::uint64_t spin,
                     std::uint64_t step)
{
    if (spread == 0.0)
        return r;
    const Vec3 g = walkNormals(seed, spin, step);
    return {r.x + spread * g.x, r.y + spread * g.y, r.z + spread * g.z};
}

}  // namespace bloch
