// The tables of events and blocks, one line each, in the column layout of
// the file's version.

#include <cstring>

#include "sequence_error.h"
#include "sequence_parser.h"

namespace bloch::pulseq::parsing {

// Turns each row of the RF, GRADIENTS, TRAP, ADC and BLOCKS tables into a record stored in file_.
// Every reader hands eachRow a column count, a layout text and a callback that takes the columns
// by position; where 1.5 has more columns than 1.4, a running index c skips those the version
// lacks. The version must therefore be known before these run. Values are checked here one row at
// a time, while the shapes and events that IDs refer to are looked up later, in checkEvents and
// checkBlocks.
void Parser::readRf(const Section& s)
{
    const bool v15 = file_.isVersion15();
    const char* layout = v15 ? "id amp mag_id phase_id time_id center delay freq_ppm phase_ppm "
                               "freq phase use"
                             : "id amp mag_id phase_id time_id delay freq phase";
    eachRow(s, "RF", v15 ? 12 : 8, layout, [&](const Row& row) {
        RfEvent rf;
        rf.amp = real(row, 1, "amp");
        rf.magShape = reference(row, 2, "mag_id");
        rf.phaseShape = reference(row, 3, "phase_id");
        rf.timeShape = reference(row, 4, "time_id");
        // From here the column depends on the version: delay is column 5 in 1.4, but column 6 in
        // 1.5, where center comes first. The reads below must stay in file order, because each one
        // moves c on.
        std::size_t c = 5;
        if (v15) {
            rf.hasCenter = true;
            rf.center = real(row, c++, "center");
        }
        rf.delay = nonNegative(row, c++, "delay");
        if (v15) {
            rf.freqPpm = real(row, c++, "freq_ppm");
            rf.phasePpm = real(row, c++, "phase_ppm");
        }
        rf.freq = real(row, c++, "freq");
        rf.phase = real(row, c++, "phase");
        if (v15) {
            const std::string_view use = row.token[c];
            // The length is tested first, so use[0] is not read from an empty token.
            if (use.size() != 1 || std::strchr("erispou", use[0]) == nullptr)
                failAt("badValue", row.line, "[RF] use is '%.*s', one of the letters e r i s p o u "
                       "is needed", shown(use), use.data());
            rf.use = use[0];
        }
        define(file_.rf, id(row, 0), rf, row);
    });
}

void Parser::readGradients(const Section& s)
{
    const bool v15 = file_.isVersion15();
    const char* layout = v15 ? "id amp first last shape_id time_id delay"
                             : "id amp shape_id time_id delay";
    // In 1.5 the edges first and last take columns 2 and 3 and push shape_id to 4; in 1.4 shape_id
    // is column 2.
    eachRow(s, "GRADIENTS", v15 ? 7 : 5, layout, [&](const Row& row) {
        GradientEvent g;
        g.amp = real(row, 1, "amp");
        std::size_t c = 2;
        if (v15) {
            g.hasEdges = true;
            g.first = real(row, c++, "first");
            g.last = real(row, c++, "last");
        }
        g.shape = reference(row, c++, "shape_id");
        // The column is read as a plain integer first so that -1 can be recognised. c stays on
        // time_id for the second read, which is why delay is taken from c + 1.
        const std::int64_t time = integer(row, c, "time_id");
        // -1 is the half raster of 1.5 files; otherwise 0 or a shape.
        g.time = (v15 && time == -1) ? -1 : reference(row, c, "time_id");
        g.delay = nonNegative(row, c + 1, "delay");
        define(file_.gradients, id(row, 0), g, row);
    });
}

// Trapezoids go into the same map as the gradients with shapes, so a block's gx, gy or gz finds
// either kind with one lookup. The trapezoid flag tells them apart afterwards.
void Parser::readTraps(const Section& s)
{
    eachRow(s, "TRAP", 6, "id amp rise flat fall delay", [&](const Row& row) {
        GradientEvent g;
        g.trapezoid = true;
        g.amp = real(row, 1, "amp");
        g.rise = nonNegative(row, 2, "rise");
        g.flat = nonNegative(row, 3, "flat");
        g.fall = nonNegative(row, 4, "fall");
        g.delay = nonNegative(row, 5, "delay");
        define(file_.gradients, id(row, 0), g, row);
    });
}

void Parser::readAdc(const Section& s)
{
    const bool v15 = file_.isVersion15();
    const char* layout = v15 ? "id num dwell delay freq_ppm phase_ppm freq phase phase_shape_id"
                             : "id num dwell delay freq phase";
    eachRow(s, "ADC", v15 ? 9 : 6, layout, [&](const Row& row) {
        AdcEvent a;
        a.num = integer(row, 1, "num");
        if (a.num < 1)
            failAt("badValue", row.line, "[ADC] num is %lld, at least 1 sample is needed",
                   static_cast<long long>(a.num));
        a.dwell = real(row, 2, "dwell");
        // Written as a negation so that a NaN, which compares false with everything, is refused
        // along with zero and negative values.
        if (!(a.dwell > 0))
            failAt("badValue", row.line, "[ADC] dwell is %g, a positive time in ns is needed",
                   a.dwell);
        a.delay = nonNegative(row, 3, "delay");
        std::size_t c = 4;
        if (v15) {
            a.freqPpm = real(row, c++, "freq_ppm");
            a.phasePpm = real(row, c++, "phase_ppm");
        }
        a.freq = real(row, c++, "freq");
        a.phase = real(row, c++, "phase");
        if (v15)
            a.phaseShape = reference(row, c, "phase_shape_id");
        define(file_.adc, id(row, 0), a, row);
    });
}

void Parser::readBlocks(const Section& s)
{
    eachRow(s, "BLOCKS", 8, "id duration rf gx gy gz adc ext", [&](const Row& row) {
        Block b;
        b.id = id(row, 0);
        b.duration = integer(row, 1, "duration");
        // The duration is a count of block rasters. With negative ones refused, the running sum in
        // checkBlocks can only grow or stay level.
        if (b.duration < 0)
            failAt("badValue", row.line, "[BLOCKS] duration is %lld, it cannot be negative",
                   static_cast<long long>(b.duration));
        b.rf = reference(row, 2, "rf");
        b.gx = reference(row, 3, "gx");
        b.gy = reference(row, 4, "gy");
        b.gz = reference(row, 5, "gz");
        b.adc = reference(row, 6, "adc");
        b.ext = reference(row, 7, "ext");
        b.line = row.line;
        // The index maps a block's ID to its position in file_.blocks, which is the size before
        // the push_back below: the third block gets 2. For an ID seen before, emplace changes
        // nothing and yields the earlier position, which supplies the line of the first
        // definition.
        const auto [where, fresh] = file_.blockIndex.emplace(b.id, file_.blocks.size());
        if (!fresh)
            failAt("duplicateId", row.line, "[BLOCKS] block %lld is defined twice (first at line "
                   "%ld)", static_cast<long long>(b.id), file_.blocks[where->second].line);
        file_.blocks.push_back(b);
    });
}

}  // namespace bloch::pulseq::parsing
