#pragma once

// The RF designers as plain calls over the core's types: OptimizeRf's
// gradient passes, iteration after iteration, and RfCostGradient's cost and
// gradient of a waveform as it stands, each refusing a result beyond the
// double range with the reason it finds. A gateway reads the waveform, the
// grid of offsets and scale factors and the targets through its host, calls
// these and writes the result; nothing here knows a host.

#include <functional>

#include "../core/design/cost_gradient_run.h"
#include "../core/design/rf_design.h"
#include "../core/stop_check.h"

namespace calls {

// What OptimizeRf is given beside the waveform and the grid.
struct RfPasses {
    long long iterations = 0;  // at least one runs, whatever the count
    bloch::PassSettings settings;
    double limit = 0.0;  // the amplitude limit
};

// The passes over `w`, updated in place; after each, `report` (where set)
// takes the iteration (from 1) and the mean cost. `interrupt` is asked
// between pieces of work.
void optimizeRf(const bloch::Waveform& w, const bloch::DesignGrid& grid, const RfPasses& passes,
                const bloch::StopCheck& interrupt,
                const std::function<void(long long iteration, double cost)>& report);

// The cost of `w` and, where g is set, its gradient into g (N values each).
double rfCostGradient(const bloch::Samples& w, const bloch::DesignGrid& grid, double dt, double mu,
                      const bloch::Gradient& g, const bloch::DesignRun& run);

}  // namespace calls
