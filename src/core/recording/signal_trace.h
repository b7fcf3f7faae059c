#pragma once

#include <vector>

#include "../index.h"

namespace bloch {

// The summed transverse magnetisation of an ensemble, one value per step:
// re[k] + i*im[k] is the sum of Mx + i*My over all spins, in spin order in
// the scalar loop and in the lanes' fixed order (simd::SignalRows) in the
// lanes; the recorders' gateways sum chunks of spins so and the chunks
// pairwise (core/ensemble_run.h).
struct SignalTrace {
    std::vector<double> re;
    std::vector<double> im;
};

// Every element starts from zero: each spin then adds its share in place.
inline SignalTrace zeroTrace(Index N)
{
    return {std::vector<double>(N, 0.0), std::vector<double>(N, 0.0)};
}

}  // namespace bloch
