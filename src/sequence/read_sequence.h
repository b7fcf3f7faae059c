#pragma once

// Reading a sequence file as a caller asks for it: the file read once,
// parsed and checked, the chosen blocks played onto the step grid, and the
// three results as named fields.

#include <limits>
#include <string>
#include <vector>

#include "../core/named_fields.h"
#include "sequence_file.h"

namespace bloch::pulseq {

struct SequenceRequest {
    std::string path;
    bool allBlocks = true;
    std::vector<double> blocks;  // block IDs, when not all
    double dt = std::numeric_limits<double>::quiet_NaN();  // NaN: the file's RF raster
    double frequencyMHz = std::numeric_limits<double>::quiet_NaN();  // NaN: ppm not applied
    Limits limits;
};

struct SequenceRecords {
    NamedFields pulse, adc, info;
    std::vector<std::string> ignored;  // what the file holds that the reader skipped
};

// Raises SequenceError when the file cannot be read or played.
SequenceRecords readSequence(const SequenceRequest& request);

// The same for a file already in memory; `name` is the file's name in messages.
SequenceRecords readSequenceText(std::string_view text, const std::string& name,
                                 const SequenceRequest& request);

}  // namespace bloch::pulseq
