#pragma once

// Pulseq's shape compression: the stored values are the first differences
// of the shape, with runs of equal differences written as the value twice
// followed by how many more times it repeats. Decoding expands the runs and
// sums the differences.

#include <cstddef>
#include <vector>

#include "../core/stop_check.h"

namespace bloch::pulseq {

enum class ShapeDecode {
    Ok,
    BadRun,    // a run without its count, or a count that is not a whole number >= 0
    TooLong,   // the expansion goes beyond the declared length
    TooShort,  // it ends before the declared length
    NotFinite, // the sum of the differences leaves the range of doubles
};

// Decodes `stored` into `out` of exactly `declared` samples. A stored list
// as long as the declared length is the shape itself, uncompressed. `stop`
// is asked between runs of samples (a run count may ask for millions).
ShapeDecode decodeShape(const std::vector<double>& stored, std::size_t declared,
                        std::vector<double>& out, const StopCheck& stop = StopCheck());

}  // namespace bloch::pulseq
