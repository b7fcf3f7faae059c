#pragma once

// Reading a sequence file as a caller asks for it: the file read once,
// parsed and checked, the chosen blocks played onto the step grid, and the
// results as named fields.

#include <limits>
#include <string>
#include <vector>

#include "../core/named_fields.h"
#include "sequence_file.h"
#include "sequence_play.h"

namespace bloch::pulseq {

struct SequenceRequest {
    std::string path;
    bool allBlocks = true;
    std::vector<double> blocks;  // block IDs, when not all
    double dt = std::numeric_limits<double>::quiet_NaN();  // NaN: the file's RF raster
    bool events = false;  // steps at the sequence's events, in place of dt
    double frequencyMHz = std::numeric_limits<double>::quiet_NaN();  // NaN: ppm not applied
    Limits limits;
    // Asked between runs of reading, parsing, decoding and playing; a stop
    // leaves by bloch::Interrupted, with everything the read made released.
    StopCheck stop;
};

struct SequenceRecords {
    NamedFields pulse;  // tp, RFamp, RFphase, Gx, Gy, Gz; empty when played into given rows
    std::vector<NamedFields> channels;  // transmit channels 2..C, alike
    NamedFields adc, info;
    // On equal steps: the largest time by which an ADC sample lies after
    // the start of its step, s (0: every sample on a step's start).
    double offGrid = 0;
    std::vector<std::string> ignored;  // what the file holds that the reader skipped
};

// A read in two stages, so that a caller can own the step rows: first the
// file is read, parsed, checked and the blocks chosen (the step count is
// then known), then the blocks are played. Both raise SequenceError.
class SequenceReading {
public:
    explicit SequenceReading(const SequenceRequest& request);
    // A file already in memory; `name` names it in messages.
    SequenceReading(std::string_view text, const std::string& name, const SequenceRequest& request);

    Index steps() const { return grid_.size(); }
    // Transmit channels: those of the file's RF shims, else 1.
    Index channels() const { return file_.channels; }
    double dt() const { return options_.dt; }
    // Steps of their own lengths (the events grid): the pulse's tp is then
    // a row of steps() lengths.
    bool unequalSteps() const { return !grid_.isUniform(); }

    // Into rows of steps() values each (rows.tp too, on unequal steps, and
    // the rows of channels 2..C when channels() > 1); the
    // result's pulse is left empty.
    SequenceRecords play(const PulseRows& rows) const;
    // Into rows of its own.
    SequenceRecords play() const;

private:
    void choose(const SequenceRequest& request);
    SequenceRecords records(PlayedTiming& played) const;

    SequenceFile file_;
    PlayOptions options_;
    StepGrid grid_;
};

}  // namespace bloch::pulseq
