#pragma once

// A Pulseq sequence file (text form, versions 1.4.x and 1.5.x) as parsed:
// its definitions, its blocks in file order and the events and shapes they
// refer to, every record with the line it came from. Times are kept in the
// file's own units (µs for delays and trapezoid times, ns for dwell times,
// raster counts for block durations); the player converts them.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../core/index.h"
#include "../core/stop_check.h"
#include "machine_memory.h"
#include "sequence_extensions.h"

namespace bloch::pulseq {

struct Shape {
    std::vector<double> samples;  // decompressed
    long line = 0;                // of its shape_id line
};

struct RfEvent {
    double amp = 0;     // Hz
    Id magShape = 0, phaseShape = 0, timeShape = 0;
    bool hasCenter = false;  // 1.5 files give the centre; 1.4 files do not
    double center = 0;       // µs from the event's start
    double delay = 0;        // µs
    double freqPpm = 0, phasePpm = 0, freq = 0, phase = 0;  // ppm, ppm, Hz, rad
    char use = 'u';
    long line = 0;
};

struct GradientEvent {
    bool trapezoid = false;
    double amp = 0;  // Hz/m
    double delay = 0;  // µs
    // Arbitrary: shape and time shape (0 default raster, -1 half raster);
    // 1.5 files give the values at the start and end edges.
    Id shape = 0, time = 0;
    bool hasEdges = false;
    double first = 0, last = 0;
    // Trapezoid: ramp and plateau times, µs.
    double rise = 0, flat = 0, fall = 0;
    long line = 0;
};

struct AdcEvent {
    std::int64_t num = 0;
    double dwell = 0;  // ns
    double delay = 0;  // µs
    double freqPpm = 0, phasePpm = 0, freq = 0, phase = 0;
    Id phaseShape = 0;
    long line = 0;
};

struct Block {
    Id id = 0;
    std::int64_t duration = 0;  // in BlockDurationRaster units
    Id rf = 0, gx = 0, gy = 0, gz = 0, adc = 0, ext = 0;
    // Its extension list as SequenceFile::extensionSets holds it, or -1.
    std::int64_t extensions = -1;
    long line = 0;
};

struct Rasters {
    double gradient = 0, rf = 0, adc = 0, block = 0;  // s
};

struct SequenceFile {
    std::string name;  // as the caller named the file, for messages
    int major = 0, minor = 0;
    std::string revision;
    std::vector<std::pair<std::string, std::string>> definitions;  // in file order
    Rasters raster;
    std::vector<Block> blocks;
    std::vector<std::int64_t> blockStart;  // raster counts from the first block; one more than blocks
    std::unordered_map<Id, Index> blockIndex;  // block ID -> position in `blocks`
    std::unordered_map<Id, RfEvent> rf;
    std::unordered_map<Id, GradientEvent> gradients;  // [GRADIENTS] and [TRAP] share IDs
    std::unordered_map<Id, AdcEvent> adc;
    std::unordered_map<Id, Shape> shapes;
    std::vector<std::string> ignored;  // unknown extensions and sections, once each
    // The tables of the extensions the reader honours, and the distinct
    // extension lists that blocks point to, resolved.
    std::unordered_map<Id, LabelEvent> labelSet, labelInc;
    std::unordered_map<Id, Rotation> rotations;
    std::unordered_map<Id, Shim> shims;
    std::unordered_map<Id, Trigger> triggers;
    std::unordered_map<Id, SoftDelay> delays;
    std::vector<BlockExtensions> extensionSets;
    Index channels = 1;          // transmit channels: those of the RF shims, else 1
    std::uint32_t labelsUsed = 0;  // bit j: kLabelNames[j] is set or incremented somewhere

    const BlockExtensions* extensionsOf(const Block& b) const
    {
        return b.extensions < 0 ? nullptr : &extensionSets[static_cast<std::size_t>(b.extensions)];
    }

    bool isVersion15() const { return minor == 5; }
    std::string version() const;
};

// Bounds on what a file may make the reader allocate.
struct Limits {
    std::size_t fileBytes = std::size_t(1) << 30;
    Index shapeSamples = Index(1) << 26;  // all shapes together, decompressed
    Index steps = 2147483647;             // a pulse's step count is a 32-bit count
    Index adcSamples = Index(1) << 28;
    // What a read may hold at once (the file's text and lines, its shapes,
    // the step rows and the ADC samples), held against it before each is
    // allocated; by default what this process may still take.
    std::uint64_t memoryBytes = processMemoryBytes();
};

// Bytes a read holds for each of them at its peak: the file's text with a
// line record per line; a decoded shape sample; the five step rows and the
// eight ADC rows (t, step, block, freq, phase and k's three) twice, as the
// results and the host's copy of them.
constexpr double kShapeSampleBytes = 8;
constexpr double kStepBytes = 2 * 5 * 8;
constexpr double kAdcSampleBytes = 2 * 8 * 8;

// Raises SequenceError("tooLarge") when `bytes`, what the read would hold
// for `what`, exceed limits.memoryBytes.
void expectMemory(const Limits& limits, const std::string& file, long line, double bytes,
                  const char* what);

// Parses and checks the whole file: every ID a block or event refers to is
// defined, every shape decompresses to its declared length, no event
// outlasts its block. Raises SequenceError otherwise.
// `stop` is asked between runs of lines and of decoded samples.
SequenceFile parseSequence(std::string_view text, const std::string& name,
                           const Limits& limits = Limits(), const StopCheck& stop = StopCheck());

// How long an event lasts from its own start (its delay not included), s.
double rfDuration(const SequenceFile& file, const RfEvent& rf);
double gradientDuration(const SequenceFile& file, const GradientEvent& g);
double adcDuration(const AdcEvent& adc);

}  // namespace bloch::pulseq
