#pragma once

#include <cstdint>
#include <vector>

#include "index.h"
#include "vec3.h"

namespace bloch {

// The parameters of an ensemble laid out one array per quantity, so that the
// step loops run on plain memory (and can take several spins at once).
struct SpinArrays {
    Index n = 0;
    std::vector<double> x, y, z;                  // position r
    std::vector<double> cs, T1, T2, M0, B0;       // Hz, s, s, as M, Hz
    std::vector<double> Mx, My, Mz;               // initial M in, final M out
    // The imaginary parts of a complex M, carried as a second magnetisation
    // vector where complexM[i] is set; empty when no spin carries one.
    std::vector<unsigned char> complexM;
    std::vector<double> Mix, Miy, Miz;
    // Velocity [vx vy vz], unit of position per second (the spin is at
    // r + v*t, t from the start of the call); empty when no spin moves.
    std::vector<double> vx, vy, vz;
    // Isotropic diffusion coefficient, unit of position squared per second;
    // empty when no spin diffuses.
    std::vector<double> D;
    // The random walk's key, and where these spins stand in the call: spin
    // i here is spin first + i of the call, whose walk is drawn at that
    // index whatever chunk carries it.
    std::uint64_t seed = 0;
    Index first = 0;

    // `count` spins, every array of the spin fields (core/spin_fields.h)
    // 0 but those of the optional fields, which are empty: the spins are at
    // rest in them. The imaginary vectors are resizeImaginary's.
    void resize(Index count);

    void resizeImaginary()
    {
        complexM.assign(n, 0);
        for (auto* v : {&Mix, &Miy, &Miz})
            v->assign(n, 0.0);
    }

    bool carriesImaginary(Index i) const { return !complexM.empty() && complexM[i]; }
    bool moves() const { return !vx.empty(); }
    bool diffuses() const { return !D.empty(); }
    // Spin i moves by a random walk (D > 0; NaN is refused on reading).
    bool walks(Index i) const { return !D.empty() && D[i] > 0.0; }
    Vec3 position(Index i) const { return {x[i], y[i], z[i]}; }
};

}  // namespace bloch
