#pragma once

// The extensions of a Pulseq file that the reader honours, as parsed from
// their tables: labels (LABELSET, LABELINC), gradient rotations
// (ROTATIONS), transmit shims (RF_SHIMS), triggers (TRIGGERS) and soft
// delays (DELAYS), and what one block's extension list holds of them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../core/index.h"

namespace bloch::pulseq {

using Id = std::int64_t;

// The labels of the format, in the order adc.labels holds them: counters,
// then flags, then ONCE and TRID.
inline constexpr const char* kLabelNames[] = {
    "SLC", "SEG", "REP", "AVG", "SET",   "ECO", "PHS",   "LIN",   "PAR",   "NAV",  "REV",
    "SMS", "REF", "IMA", "NOISE", "PMC", "NOROT", "NOPOS", "NOSCL", "ONCE", "TRID"};
constexpr int kLabelCount = sizeof kLabelNames / sizeof kLabelNames[0];

// The position of a label in kLabelNames, or -1.
inline int labelIndex(std::string_view name)
{
    for (int j = 0; j < kLabelCount; ++j)
        if (name == kLabelNames[j])
            return j;
    return -1;
}

// A row of LABELSET (set the label to the value) or LABELINC (add it).
struct LabelEvent {
    int label = 0;
    std::int64_t value = 0;
    bool increment = false;
    long line = 0;
};

// A row of ROTATIONS: the rotation matrix of its quaternion (normalised),
// row by row: physical G = R * logical [gx gy gz].
struct Rotation {
    double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    long line = 0;
};

// A row of RF_SHIMS: channel c plays the RF times mag[c]*exp(i*phase[c]).
struct Shim {
    std::vector<double> mag, phase;  // phase in rad
    long line = 0;
};

// A row of TRIGGERS; times in µs from the block's start.
struct Trigger {
    std::int64_t type = 0, channel = 0;
    double delay = 0, duration = 0;
    long line = 0;
};

// A row of DELAYS: a block whose duration a scanner's user interface may
// change, `hint` naming what it sets (TE, TR, ...).
struct SoftDelay {
    std::int64_t num = 0;
    double offset = 0, factor = 0;  // µs, and a factor
    std::string hint;
    long line = 0;
};

// What one extension list holds, in list order where it matters: the label
// events, at most one rotation and one shim, the triggers and soft delays.
struct BlockExtensions {
    std::vector<LabelEvent> labels;
    Id rotation = 0, shim = 0;
    std::vector<Id> triggers, delays;
};

}  // namespace bloch::pulseq
