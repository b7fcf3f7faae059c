#pragma once

// Plays chosen blocks of a parsed sequence onto a grid of steps (equal
// steps, or the sequence's own events): the RF sample whose raster cell
// holds a step's centre, each gradient's exact mean over the step, the time,
// step and k-space position of every ADC sample.

#include <limits>
#include <string>
#include <vector>

#include "sequence_file.h"
#include "step_grid.h"

namespace bloch::pulseq {

struct PlayOptions {
    Index first = 0;      // position of the first chosen block in the file
    Index count = 0;      // how many blocks, one after another
    double dt = 0;        // step, s (> 0), when not `events`
    bool events = false;  // steps at the sequence's events (see eventGrid)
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
    std::vector<double> k;      // k-space position, 1/m: kx ky kz per sample
    // The labels in force at each sample, a row per label of kLabelNames;
    // empty when the file sets none.
    std::vector<std::vector<double>> labels;
};

// The triggers and soft delays of the chosen blocks, one value each.
struct TriggerEvents {
    std::vector<double> block, type, channel, delay, duration;  // delay, duration: s
};
struct SoftDelayEvents {
    std::vector<double> block, num, offset, factor;  // offset: s
    std::string hint;                                // one word each, blank-separated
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
    double* tp;       // step lengths, s; only on a grid of unequal steps
    // Transmit channels 2..C of a file with RF shims (RFamp, RFphase are
    // channel 1's): their RF amplitude and phase rows.
    std::vector<double*> channelAmp = {}, channelPhase = {};
};

// What the player finds besides the step rows.
struct PlayedTiming {
    Index N = 0;
    double tp = 0, dt = 0;  // tp = N*dt; on the events grid dt is 0
    AdcSamples adc;
    // On equal steps: the largest time by which a sample lies after the
    // start of its step, s (0: all on step starts).
    double offGrid = 0;
    std::vector<double> blocks, blockStart;  // IDs; s from the start of the first chosen block
    RfEvents rf;
    AdcEvents adcEvents;
    TriggerEvents triggers;
    SoftDelayEvents softDelays;
};

struct PlayedSequence : PlayedTiming {
    std::vector<double> RFamp, RFphase, Gx, Gy, Gz;
    std::vector<double> steps;  // step lengths on the events grid, else empty
    std::vector<std::vector<double>> channelAmp, channelPhase;  // channels 2..C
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

// The steps of the chosen blocks at their events: one step per RF raster
// cell over every RF event, and otherwise steps only between the edges that
// matter: every ADC sample time, the start and end of every RF event, the
// end of the chosen blocks. Edges lie on ticks of 0.1 ns. Raises
// SequenceError("tooLarge") beyond the limit.
StepGrid eventGrid(const SequenceFile& file, const PlayOptions& options);

// The grid the options ask for: eventGrid, or stepCount steps of dt.
StepGrid stepGrid(const SequenceFile& file, const PlayOptions& options);

// Plays into rows of grid.size() values each, which the caller owns (a long
// sequence has millions of steps: they are written once, where they live).
PlayedTiming playInto(const SequenceFile& file, const PlayOptions& options, const StepGrid& grid,
                      const PulseRows& rows);

// The same into rows of its own, on the grid given or the one asked for.
PlayedSequence playSequence(const SequenceFile& file, const PlayOptions& options,
                            const StepGrid& grid);
PlayedSequence playSequence(const SequenceFile& file, const PlayOptions& options);

}  // namespace bloch::pulseq
