// The reader of Pulseq text files. The whole file is in memory as one
// buffer; the parser splits it into lines once, finds the sections, reads
// [VERSION] first (the column layouts depend on it), then every other
// section, and finally checks what the blocks refer to. Every count and ID
// comes from outside and is bounded before it sizes or indexes anything.

#include <cstdarg>
#include <cstdio>

#include "sequence_error.h"
#include "sequence_parser.h"

namespace bloch::pulseq {

namespace parsing {

// Formats the message first and hands it on through "%s", so a percent sign quoted from the file
// is not taken as a format again. It never returns, since `fail` throws; callers rely on this and
// go on without a return.
void Parser::failAt(const char* reason, long line, const char* format, ...) const
{
    char text[600];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fail(reason, file_.name, line, "%s", text);
}

void Parser::findSections()
{
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        const std::string_view t = lines_[k].text;
        pacer_.done(1);
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            if (!sections_.empty())
                sections_.back().end = k;
            // The end is provisionally the end of the file; the next header, if there is one,
            // pulls it back.
            sections_.push_back({t.substr(1, t.size() - 2), k + 1, lines_.size(), lines_[k].number});
        }
    }
}

// Gives the first section of that name, or null; `run` instead visits repeated sections one by
// one.
const Section* Parser::section(std::string_view name) const
{
    for (const Section& s : sections_)
        if (s.name == name)
            return &s;
    return nullptr;
}

// Demands the exact number of values, so that callers can then read token[0] to token[needed - 1]
// without checking again.
Row Parser::columns(const Line& line, const char* table, std::size_t needed,
                    const char* layout) const
{
    Row row;
    row.line = line.number;
    row.table = table;
    row.count = splitTokens(line.text, row.token, kMostColumns);
    if (row.count != needed)
        failAt("badLine", line.number, "[%s] has %zu value%s, %zu are needed (%s)", table,
               row.count, row.count == 1 ? "" : "s", needed, layout);
    return row;
}

std::int64_t Parser::integer(const Row& row, std::size_t k, const char* column) const
{
    std::int64_t v = 0;
    if (!parseInteger(row.token[k], v))
        failAt("badNumber", row.line, "[%s] %s is '%.*s', not a whole number", row.table, column,
               shown(row.token[k]), row.token[k].data());
    return v;
}

double Parser::real(const Row& row, std::size_t k, const char* column) const
{
    double v = 0;
    if (!parseReal(row.token[k], v))
        failAt("badNumber", row.line, "[%s] %s is '%.*s', not a finite number", row.table, column,
               shown(row.token[k]), row.token[k].data());
    return v;
}

double Parser::nonNegative(const Row& row, std::size_t k, const char* column) const
{
    const double v = real(row, k, column);
    if (v < 0)
        failAt("badValue", row.line, "[%s] %s is %g, it cannot be negative", row.table, column, v);
    return v;
}

// Accepts 0, which stands for "no event" in a reference column; `id` builds on this and refuses 0,
// so that no record can be defined under it.
Id Parser::reference(const Row& row, std::size_t k, const char* column) const
{
    const std::int64_t v = integer(row, k, column);
    if (v < 0 || v > kLargestId)
        failAt("badValue", row.line, "[%s] %s is %lld, an ID from 0 to %lld is needed", row.table,
               column, static_cast<long long>(v), static_cast<long long>(kLargestId));
    return v;
}

Id Parser::id(const Row& row, std::size_t k) const
{
    const Id v = reference(row, k, "id");
    if (v == 0)
        failAt("badValue", row.line, "[%s] id is 0, IDs start at 1", row.table);
    return v;
}

void Parser::noteIgnored(const std::string& what)
{
    // A few names tell the user enough; a file of a million unknown
    // sections must not make the list (or its search) grow with it.
    constexpr std::size_t kMostNamed = 16;
    std::vector<std::string>& ignored = file_.ignored;
    // The list stops at 17 entries: 16 names, then "more" for the next new one. A size above 16
    // means "more" is already there, and the search is skipped.
    if (ignored.size() > kMostNamed ||
        std::find(ignored.begin(), ignored.end(), what) != ignored.end())
        return;
    ignored.push_back(ignored.size() == kMostNamed ? std::string("more") : what);
}

// Reads the sections in file order, whatever that is, so a block may name an event or shape that
// is only defined further down. References can therefore be checked only after the loop.
SequenceFile Parser::run()
{
    findSections();
    readVersion();
    readDefinitions();
    for (const Section& s : sections_) {
        if (s.name == "SHAPES")
            readShapes(s);
        else if (s.name == "RF")
            readRf(s);
        else if (s.name == "GRADIENTS")
            readGradients(s);
        else if (s.name == "TRAP")
            readTraps(s);
        else if (s.name == "ADC")
            readAdc(s);
        else if (s.name == "EXTENSIONS")
            readExtensions(s);
        else if (s.name == "BLOCKS")
            readBlocks(s);
        else if (s.name != "VERSION" && s.name != "DEFINITIONS" && s.name != "SIGNATURE")
            noteIgnored("section [" + std::string(s.name.substr(0, 40)) + "]");
    }
    checkEvents();
    checkBlocks();
    // Moves the result out, leaving the parser's file empty: `run` is good for one call.
    return std::move(file_);
}

}  // namespace parsing

std::string SequenceFile::version() const
{
    std::string v = std::to_string(major) + "." + std::to_string(minor);
    if (!revision.empty())
        v += "." + revision;
    return v;
}

// The magnitude shape must exist, as `at` throws otherwise. Without a time shape each sample lasts
// one RF raster: 1000 samples at 1 µs give 1 ms.
double rfDuration(const SequenceFile& file, const RfEvent& rf)
{
    const Shape& mag = file.shapes.at(rf.magShape);
    if (rf.timeShape == 0)
        return static_cast<double>(mag.samples.size()) * file.raster.rf;
    // Time shapes count in rasters, so the last entry is the end of the pulse. `back` needs a
    // sample to be there, which finishShape ensures by refusing lengths below 1.
    return file.shapes.at(rf.timeShape).samples.back() * file.raster.rf;
}

double gradientDuration(const SequenceFile& file, const GradientEvent& g)
{
    if (g.trapezoid)
        return (g.rise + g.flat + g.fall) * 1e-6;
    const double n = static_cast<double>(file.shapes.at(g.shape).samples.size());
    if (g.time == 0)
        return n * file.raster.gradient;
    // Samples half a raster apart, with a half step at either end: 9 samples on a 10 µs raster
    // last 10 half steps, 50 µs.
    if (g.time == -1)
        return (n + 1) * 0.5 * file.raster.gradient;
    return file.shapes.at(g.time).samples.back() * file.raster.gradient;
}

// Dwell is in ns, hence 1e-9: 256 samples of 10000 ns last 2.56 ms.
double adcDuration(const AdcEvent& adc)
{
    return static_cast<double>(adc.num) * adc.dwell * 1e-9;
}

// Holds the text, then the text with its line records, against the limits before the parser is
// made, so an oversized input is refused before its lines are stored.
SequenceFile parseSequence(std::string_view text, const std::string& name, const Limits& limits,
                           const StopCheck& stop)
{
    if (text.size() > limits.fileBytes)
        fail("tooLarge", name, 0, "%zu bytes, more than the %zu a sequence file may hold",
             text.size(), limits.fileBytes);
    // A file of line ends alone holds a line record for each byte.
    const double lines = static_cast<double>(lineCount(text));
    expectMemory(limits, name, 0, static_cast<double>(text.size()) + lines * sizeof(Line),
                 "the file's text and its lines");
    return parsing::Parser(text, name, limits, stop).run();
}

}  // namespace bloch::pulseq
