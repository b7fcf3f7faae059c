#pragma once

// The ten arguments of the RF designer, read and validated once per call:
// the starting waveform, its duration, the grid of offsets by scale factors
// with one target spinor per pair, and the settings of the iterations.

#include <vector>

#include "../design/rf_design.h"
#include "call.h"

namespace host {

struct DesignArguments {
    Index N = 0;
    const double* re = nullptr;  // starting waveform
    const double* im = nullptr;  // nullptr for a real one
    double tp = 0.0;
    bloch::DesignGrid grid;      // points into the arguments and `targets`
    std::vector<bloch::Spinor> targets;
    long long iterations = 0;
    double kappa = 0.0;
    long long report = 0;
    double limit = 0.0;
    double mu = 0.0;
};

void readDesignArguments(const Call& call, DesignArguments& a);

}  // namespace host
