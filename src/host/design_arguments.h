#pragma once

// The arguments of the RF design functions, read and validated once per
// call. Both take the design problem first: the starting waveform, its
// duration, the grid of offsets by scale factors with one target spinor per
// pair. The designer adds the settings of its iterations; the cost-gradient
// function only the power-penalty weight.

#include <vector>

#include "../core/design_grid.h"
#include "call.h"

namespace host {

struct DesignProblem {
    Index N = 0;
    const double* re = nullptr;  // the waveform
    const double* im = nullptr;  // nullptr for a real one
    double tp = 0.0;
    bloch::DesignGrid grid;      // points into the arguments and `targets`
    std::vector<bloch::Spinor> targets;
};

// Arguments 1 to 5. `grid` points into `targets`, so a DesignProblem stays
// where it was read.
void readDesignProblem(const Call& call, DesignProblem& a);

// The power-penalty weight mu, argument k.
double readPenaltyWeight(const Call& call, int k);

struct DesignArguments : DesignProblem {
    long long iterations = 0;
    double kappa = 0.0;
    long long report = 0;
    double limit = 0.0;
    double mu = 0.0;
};

// The ten arguments of the designer.
void readDesignArguments(const Call& call, DesignArguments& a);

}  // namespace host
