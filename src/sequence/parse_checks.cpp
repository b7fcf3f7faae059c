// What the whole file must satisfy once every table is read: every shape an
// event names exists and fits it, every ID a block names is defined, and no
// event outlasts its block.

#include "sequence_error.h"
#include "sequence_parser.h"

namespace bloch::pulseq::parsing {

// Cross-checks the parsed tables against one another and works out when each block starts.
// checkEvents follows the shape IDs of RF, gradient and ADC events through shape(), and
// checkTimeShape holds a time shape against the samples it times. checkBlocks resolves the IDs
// each block names, adds up the block starts and stores the index of the block's extension set.
// All of them read maps that the table readers must have filled, and stop at the first error
// through failAt, which does not return.
const Shape& Parser::shape(Id id, long line, const char* what, Id owner, const char* table) const
{
    const auto found = file_.shapes.find(id);
    if (found == file_.shapes.end())
        failAt("undefinedId", line, "[%s] %lld refers to %s %lld, which [SHAPES] does not define",
               table, static_cast<long long>(owner), what, static_cast<long long>(id));
    return found->second;
}

// The caller passes as n the sample count of the shape being timed, so equal lengths mean one time
// per sample. Equal neighbours pass: times 0 1 1 3 are accepted, 0 2 1 are refused.
void Parser::checkTimeShape(Id time, Index n, long line, Id owner, const char* table,
                            const char* what) const
{
    const std::vector<double>& t = shape(time, line, "time shape", owner, table).samples;
    if (t.size() != n)
        failAt("shapeLength", line, "[%s] %lld: its time shape %lld is not as long as its %s (%zu "
               "samples)", table, static_cast<long long>(owner), static_cast<long long>(time),
               what, static_cast<std::size_t>(n));
    if (t.front() < 0 || !std::is_sorted(t.begin(), t.end()))
        failAt("badShape", line, "[%s] %lld: the times of shape %lld must start at 0 or later and "
               "never decrease", table, static_cast<long long>(owner),
               static_cast<long long>(time));
}

// A shape ID of 0 means that none is named. Phase and time shapes may be left out that way; an RF
// magnitude and the shape of a gradient that is not a trapezoid may not.
void Parser::checkEvents() const
{
    for (const auto& [id, rf] : file_.rf) {
        pacer_.done(1);
        if (rf.magShape == 0)
            failAt("badValue", rf.line, "[RF] %lld has no magnitude shape (mag_id 0)",
                   static_cast<long long>(id));
        const Index n = shape(rf.magShape, rf.line, "magnitude shape", id, "RF").samples.size();
        if (rf.phaseShape != 0 && shape(rf.phaseShape, rf.line, "phase shape", id, "RF").samples.size() != n)
            failAt("shapeLength", rf.line, "[RF] %lld: its phase shape %lld is not as long as its "
                   "magnitude shape (%zu samples)", static_cast<long long>(id),
                   static_cast<long long>(rf.phaseShape), static_cast<std::size_t>(n));
        if (rf.timeShape != 0)
            checkTimeShape(rf.timeShape, n, rf.line, id, "RF", "magnitude shape");
    }
    for (const auto& [id, g] : file_.gradients) {
        pacer_.done(1);
        // Trapezoids share this map but carry rise, flat and fall times instead of shape IDs, so
        // there is nothing to look up.
        if (g.trapezoid)
            continue;
        if (g.shape == 0)
            failAt("badValue", g.line, "[GRADIENTS] %lld has no shape (shape_id 0)",
                   static_cast<long long>(id));
        const Index n = shape(g.shape, g.line, "shape", id, "GRADIENTS").samples.size();
        // Both 0 and -1 stand for timing without a shape; only a positive value is an ID to look
        // up.
        if (g.time > 0)
            checkTimeShape(g.time, n, g.line, id, "GRADIENTS", "shape");
    }
    // readAdc has refused any num below 1, so the cast to unsigned cannot turn a negative count
    // into a huge one.
    for (const auto& [id, a] : file_.adc)
        if (a.phaseShape != 0 &&
            shape(a.phaseShape, a.line, "phase shape", id, "ADC").samples.size() !=
                static_cast<std::uint64_t>(a.num))
            failAt("shapeLength", a.line, "[ADC] %lld: its phase shape %lld does not hold one "
                   "value per sample (%lld)", static_cast<long long>(id),
                   static_cast<long long>(a.phaseShape), static_cast<long long>(a.num));
}

void Parser::checkBlocks()
{
    // Starts are whole counts of the block raster, with one entry more than there are blocks:
    // durations 10 and 5 give 0, 10, 15, and the last entry is the end of the sequence.
    file_.blockStart.assign(1, 0);
    for (Block& b : file_.blocks) {
        pacer_.done(1);
        std::int64_t end = 0;
        if (__builtin_add_overflow(file_.blockStart.back(), b.duration, &end))
            failAt("tooLarge", b.line, "[BLOCKS] the blocks up to %lld last longer than 64-bit "
                   "counts of the block raster hold", static_cast<long long>(b.id));
        file_.blockStart.push_back(end);
        const double length = static_cast<double>(b.duration) * file_.raster.block;
        // The delay is in microseconds, the duration and the block length in seconds: a delay of
        // 100 and a duration of 0.003 end at 0.0031 s. kTimeSlack keeps an event that ends exactly
        // with its block from failing on floating-point rounding.
        auto fits = [&](double delay, double duration, const char* what, Id event, long line) {
            const double last = delay * 1e-6 + duration;
            if (last > length + kTimeSlack)
                failAt("eventTooLong", b.line, "[BLOCKS] block %lld lasts %.9g s, its %s %lld "
                       "(line %ld) lasts %.9g s from the block's start",
                       static_cast<long long>(b.id), length, what, static_cast<long long>(event),
                       line, last);
        };
        // Since failAt does not return, the lookups below may use their iterator right after
        // calling this.
        auto undefined = [&](const char* what, Id event) {
            failAt("undefinedId", b.line, "[BLOCKS] block %lld refers to %s %lld, which is not "
                   "defined", static_cast<long long>(b.id), what, static_cast<long long>(event));
        };
        if (b.rf != 0) {
            const auto rf = file_.rf.find(b.rf);
            if (rf == file_.rf.end())
                undefined("RF event", b.rf);
            fits(rf->second.delay, rfDuration(file_, rf->second), "RF event", b.rf,
                 rf->second.line);
        }
        const Id axes[3] = {b.gx, b.gy, b.gz};
        for (Id g : axes) {
            if (g == 0)
                continue;
            const auto found = file_.gradients.find(g);
            if (found == file_.gradients.end())
                undefined("gradient", g);
            fits(found->second.delay, gradientDuration(file_, found->second), "gradient", g,
                 found->second.line);
        }
        if (b.adc != 0) {
            const auto a = file_.adc.find(b.adc);
            if (a == file_.adc.end())
                undefined("ADC event", b.adc);
            fits(a->second.delay, adcDuration(a->second), "ADC event", b.adc, a->second.line);
        }
        // This test has to precede extensionSet, which fetches the entry with at() and relies on
        // its being there.
        if (b.ext != 0 && extensionList_.count(b.ext) == 0)
            undefined("extension list entry", b.ext);
        if (b.ext != 0)
            b.extensions = extensionSet(b.ext, b);
    }
}

}  // namespace bloch::pulseq::parsing
