#pragma once

// The ensemble both benchmarks run: a shaped pulse with every fourth step
// off, under constant gradients, and a line of spins along x, relaxing.

#include <cmath>
#include <vector>

#include "core/spin_arrays.h"
#include "core/time_grid.h"

struct EnsembleWorkload {
    std::vector<double> RFamp, RFphase, Gx, Gy, Gz, B1, RS;
    bloch::RfComponents rf;
    bloch::PulseSteps steps;
    bloch::SpinArrays spins;

    EnsembleWorkload(bloch::Index nSpins, bloch::Index N)
    {
        for (bloch::Index k = 0; k < N; ++k) {
            RFamp.push_back(k % 4 == 0 ? 0.0 : 200.0 * std::sin(0.01 * k));
            RFphase.push_back(0.001 * k);
            Gx.push_back(10.0);
            Gy.push_back(-5.0);
            Gz.push_back(2.0);
        }
        rf = bloch::makeRfComponents(RFamp.data(), RFphase.data(), N);
        steps = {bloch::makeTimeGrid(5e-3, N), rf.rfx.data(), rf.rfy.data(), Gx.data(),
                 Gy.data(), Gz.data()};
        spins.resize(nSpins);
        B1.assign(nSpins, 0.9);
        RS.assign(nSpins, 1.0);
        for (bloch::Index i = 0; i < nSpins; ++i) {
            spins.x[i] = 0.01 * i;
            spins.Mz[i] = 1.0;
            spins.cs[i] = 3.0;
            spins.T1[i] = 1.0;
            spins.T2[i] = 0.1;
            spins.M0[i] = 1.0;
        }
    }
};
