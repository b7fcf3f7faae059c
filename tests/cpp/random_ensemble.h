#pragma once

// A reproducible ensemble of spins that differ in every field (position,
// offsets, relaxation, M with an imaginary part on every third spin) and
// per-spin B1 and RS, for tests of how spins are split and summed; and how
// n equal terms add up in chunks, to hold such sums' rounding against.

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "core/spin_arrays.h"

namespace fixtures {

struct RandomEnsemble {
    bloch::SpinArrays spins;
    std::vector<double> B1, RS;
};

inline RandomEnsemble randomEnsemble(bloch::Index n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    RandomEnsemble e;
    e.spins.resize(n);
    e.spins.resizeImaginary();
    for (bloch::Index i = 0; i < n; ++i) {
        e.spins.x[i] = u(gen);
        e.spins.y[i] = u(gen);
        e.spins.z[i] = u(gen);
        e.spins.cs[i] = 100 * u(gen);
        e.spins.T1[i] = 0.5 + 0.1 * u(gen);
        e.spins.T2[i] = 0.05 + 0.01 * u(gen);
        e.spins.M0[i] = 1.0;
        e.spins.B0[i] = 10 * u(gen);
        e.spins.Mx[i] = u(gen);
        e.spins.My[i] = u(gen);
        e.spins.Mz[i] = u(gen);
        if (i % 3 == 0) {
            e.spins.complexM[i] = 1;
            e.spins.Mix[i] = u(gen);
            e.spins.Miy[i] = u(gen);
            e.spins.Miz[i] = u(gen);
        }
        e.B1.push_back(1.0 + 0.2 * u(gen));
        e.RS.push_back(1.0 + 0.5 * u(gen));
    }
    return e;
}

// x added n times, in chunks of `chunk` terms each summed on its own and
// added one after the other (chunk = n: all in one order).
inline double chunkedSum(double x, std::size_t n, std::size_t chunk)
{
    double sum = 0.0;
    for (std::size_t first = 0; first < n; first += chunk) {
        double part = 0.0;
        for (std::size_t i = first; i < std::min(n, first + chunk); ++i)
            part += x;
        sum += part;
    }
    return sum;
}

}  // namespace fixtures
