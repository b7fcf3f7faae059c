#pragma once

// Plays chosen blocks of a parsed sequence onto the toolbox's time grid of
// equal steps: the RF sample whose raster cell holds a step's centre, each
// gradient's value at the step's centre, and the time of every ADC sample.

#include <limits>
#include <string>
#include <vector>

#include "sequence_file.h"

namespace bloch::pulseq {

struct PlayOptions {
    Index first = 0;      // position of the first chosen block in the file
    Index count = 0;      // how many blocks, one after another
    double dt = 0;        // step, s (> 0)
    double frequencyMHz = std::numeric_limits<double>::quiet_NaN();  // NaN: ppm not applied
    Limits limits;
    StopCheck stop;  // asked between runs of steps and of ADC samples
};

// Every ADC sample of the chosen blocks.
struct AdcSamples {
    std::vector<double> t;      // s from the start of the first chosen block
    std::vector<double> step;   // the step it falls in, counted from 1
    std::vector<double> block;  // block ID
    std::vector<double> freq;   // receiver frequency offset, Hz
    std::vector<double> phase;  // receiver phase offset, rad
};

struct RfEvents {
    std::vector<double> block, center, freqPpm, phasePpm;  // center: s from the start
    std::string use;                                       // one letter per event
};

struct AdcEvents {
    std::vector<double> block, freqPpm, phasePpm;
};

// The step rows, N values each, written by the player (every value).
struct PulseRows {
    double* RFamp;    // Hz, >= 0
    double* RFphase;  // rad
    double* Gx;       // Hz/m
    double* Gy;
    double* Gz;
};

// What the player finds besides the step rows.
struct PlayedTiming {
    Index N = 0;
    double tp = 0, dt = 0;  // tp = N*dt
    AdcSamples adc;
    std::vector<double> blocks, blockStart;  // IDs; s from the start of the first chosen block
    RfEvents rf;
    AdcEvents adcEvents;
};

struct PlayedSequence : PlayedTiming {
    std::vector<double> RFamp, RFphase, Gx, Gy, Gz;
};

// The positions of blocks with the given IDs, which must follow one another
// in the file; raises SequenceError("badBlocks") otherwise.
void selectBlocks(const SequenceFile& file, const std::vector<double>& ids, PlayOptions& options);

// The step count N of the chosen blocks on the step dt; raises
// SequenceError("tooLarge") beyond the limit.
Index stepCount(const SequenceFile& file, const PlayOptions& options);

// The number of ADC samples in the chosen blocks; raises
// SequenceError("tooLarge") beyond the limit.
Index adcSampleCount(const SequenceFile& file, const PlayOptions& options);

// Raises SequenceError("tooLarge") when the N steps and the ADC samples of
// the chosen blocks, beside the file's shapes, need more memory than the
// read may hold: called before anything of theirs is allocated.
void expectPlayMemory(const SequenceFile& file, const PlayOptions& options, Index N);

// Plays into rows of stepCount() values each, which the caller owns (a long
// sequence has millions of steps: they are written once, where they live).
PlayedTiming playInto(const SequenceFile& file, const PlayOptions& options, const PulseRows& rows);

// The same into rows of its own.
PlayedSequence playSequence(const SequenceFile& file, const PlayOptions& options);

}  // namespace bloch::pulseq
