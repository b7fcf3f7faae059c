// The reader of Pulseq text files. The whole file is in memory as one
// buffer; the parser splits it into lines once, finds the sections, reads
// [VERSION] first (the column layouts depend on it), then every other
// section, and finally checks what the blocks refer to. Every count and ID
// comes from outside and is bounded before it sizes or indexes anything.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sequence_error.h"
#include "sequence_file.h"
#include "sequence_text.h"
#include "shape_decode.h"

namespace bloch::pulseq {

namespace {

constexpr std::size_t kMostColumns = 16;
constexpr Id kLargestId = 4294967295;  // IDs are 32-bit
// Events may end this much after their block (s): far below any raster, far
// above the rounding of a sum of raster times.
constexpr double kTimeSlack = 0.5e-9;

// Extensions that change nothing a simulation computes (labels for the
// reconstruction, trigger outputs): a reader honours them by ignoring them.
const char* const kHarmlessExtensions[] = {"LABELSET", "LABELINC", "TRIGGERS"};

bool harmless(std::string_view name)
{
    for (const char* known : kHarmlessExtensions)
        if (name == known)
            return true;
    return false;
}

struct Section {
    std::string_view name;  // between the brackets
    std::size_t begin, end;  // its lines, header excluded
    long line;               // of the header
};

struct Row {
    std::string_view token[kMostColumns];
    std::size_t count = 0;
    long line = 0;
    const char* table = "";
};

class Parser {
public:
    Parser(std::string_view text, const std::string& name, const Limits& limits)
        : lines_(splitLines(text)), limits_(limits)
    {
        file_.name = name;
    }

    SequenceFile run();

private:
    [[noreturn]] void failAt(const char* reason, long line, const char* format, ...) const
#if defined(__GNUC__)
        __attribute__((format(printf, 4, 5)))
#endif
        ;

    void findSections();
    const Section* section(std::string_view name) const;
    void readVersion();
    void readDefinitions();
    double rasterDefinition(const char* key, long line) const;
    void readShapes(const Section& s);
    void finishShape(Id id, std::int64_t declared, std::vector<double>& stored, long line);
    void readRf(const Section& s);
    void readGradients(const Section& s);
    void readTraps(const Section& s);
    void readAdc(const Section& s);
    void readExtensions(const Section& s);
    void readBlocks(const Section& s);
    void checkEvents() const;
    void checkBlocks();
    void noteIgnored(const std::string& what);

    Row columns(const Line& line, const char* table, std::size_t needed, const char* layout) const;
    // Calls read(row) for every line of a table section that is neither
    // blank nor a comment, each checked to hold `needed` values.
    template <class Read>
    void eachRow(const Section& s, const char* table, std::size_t needed, const char* layout,
                 Read read) const;
    void checkTimeShape(Id time, Index n, long line, Id owner, const char* table,
                        const char* what) const;
    std::int64_t integer(const Row& row, std::size_t k, const char* column) const;
    double real(const Row& row, std::size_t k, const char* column) const;
    double nonNegative(const Row& row, std::size_t k, const char* column) const;
    Id id(const Row& row, std::size_t k) const;
    Id reference(const Row& row, std::size_t k, const char* column) const;
    const Shape& shape(Id id, long line, const char* what, Id owner, const char* table) const;
    template <class Map>
    void define(Map& map, Id id, typename Map::mapped_type value, const Row& row);

    std::vector<Line> lines_;
    Limits limits_;
    SequenceFile file_;
    std::vector<Section> sections_;
    Index shapeSamples_ = 0;
    std::unordered_map<Id, long> extensionList_;  // list entry ID -> line
    std::vector<std::string> required_;
    long requiredLine_ = 0;
};

void Parser::failAt(const char* reason, long line, const char* format, ...) const
{
    char text[600];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fail(reason, file_.name, line, "%s", text);
}

bool isComment(const Line& line)
{
    return !line.text.empty() && line.text[0] == '#';
}

// %.*s of a token, at most 40 bytes of it: the token is the file's text.
int shown(std::string_view token)
{
    return static_cast<int>(std::min<std::size_t>(token.size(), 40));
}

void Parser::findSections()
{
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        const std::string_view t = lines_[k].text;
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            if (!sections_.empty())
                sections_.back().end = k;
            sections_.push_back({t.substr(1, t.size() - 2), k + 1, lines_.size(), lines_[k].number});
        }
    }
}

const Section* Parser::section(std::string_view name) const
{
    for (const Section& s : sections_)
        if (s.name == name)
            return &s;
    return nullptr;
}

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

template <class Read>
void Parser::eachRow(const Section& s, const char* table, std::size_t needed, const char* layout,
                     Read read) const
{
    for (std::size_t k = s.begin; k < s.end; ++k)
        if (!lines_[k].text.empty() && !isComment(lines_[k]))
            read(columns(lines_[k], table, needed, layout));
}

template <class Map>
void Parser::define(Map& map, Id id, typename Map::mapped_type value, const Row& row)
{
    value.line = row.line;
    const auto [where, fresh] = map.emplace(id, std::move(value));
    if (!fresh)
        failAt("duplicateId", row.line, "[%s] %lld is defined twice (first at line %ld)",
               row.table, static_cast<long long>(id), where->second.line);
}

void Parser::noteIgnored(const std::string& what)
{
    if (std::find(file_.ignored.begin(), file_.ignored.end(), what) == file_.ignored.end())
        file_.ignored.push_back(what);
}

void Parser::readVersion()
{
    const Section* s = section("VERSION");
    if (s == nullptr)
        failAt("missingVersion", 0, "no [VERSION] section: the file's layout is unknown");
    bool haveMajor = false, haveMinor = false;
    for (std::size_t k = s->begin; k < s->end; ++k) {
        const Line& line = lines_[k];
        if (line.text.empty() || isComment(line))
            continue;
        std::string_view key, rest;
        splitKey(line.text, key, rest);
        std::int64_t v = 0;
        if (key == "major" || key == "minor") {
            if (!parseInteger(rest, v) || v < 0 || v > 1000000)
                failAt("badNumber", line.number, "[VERSION] %.*s is '%.*s', not a version number",
                       shown(key), key.data(), shown(rest), rest.data());
            (key == "major" ? file_.major : file_.minor) = static_cast<int>(v);
            (key == "major" ? haveMajor : haveMinor) = true;
        } else if (key == "revision") {
            file_.revision = std::string(rest.substr(0, 40));
        }
    }
    if (!haveMajor || !haveMinor)
        failAt("missingVersion", s->line, "[VERSION] gives no %s version",
               haveMajor ? "minor" : "major");
    if (file_.major != 1 || (file_.minor != 4 && file_.minor != 5))
        failAt("unsupportedVersion", s->line,
               "version %d.%d is not supported: versions 1.4.x and 1.5.x are read", file_.major,
               file_.minor);
}

double Parser::rasterDefinition(const char* key, long line) const
{
    for (const auto& [k, value] : file_.definitions)
        if (k == key) {
            double v = 0;
            if (!parseReal(value, v) || !(v > 0))
                failAt("badValue", line, "[DEFINITIONS] %s is '%.40s', a positive time in s is "
                       "needed", key, value.c_str());
            return v;
        }
    failAt("missingDefinition", line, "[DEFINITIONS] has no %s (needed since version 1.4)", key);
}

void Parser::readDefinitions()
{
    const Section* s = section("DEFINITIONS");
    if (s == nullptr)
        failAt("missingDefinition", 0, "no [DEFINITIONS] section: the raster times are needed");
    for (std::size_t k = s->begin; k < s->end; ++k) {
        const Line& line = lines_[k];
        if (line.text.empty() || isComment(line))
            continue;
        std::string_view key, rest;
        splitKey(line.text, key, rest);
        std::string value(rest);
        bool replaced = false;
        for (auto& d : file_.definitions)
            if (d.first == key) {
                d.second = value;  // a key given twice: the later one holds
                replaced = true;
            }
        if (!replaced)
            file_.definitions.emplace_back(std::string(key), std::move(value));
        if (key == "RequiredExtensions") {
            requiredLine_ = line.number;
            std::string_view names[kMostColumns];
            const std::size_t n = splitTokens(rest, names, kMostColumns);
            if (n > kMostColumns)
                failAt("badLine", line.number, "[DEFINITIONS] RequiredExtensions names more than "
                       "%zu extensions", kMostColumns);
            for (std::size_t j = 0; j < n; ++j)
                required_.emplace_back(names[j]);
        }
    }
    file_.raster.gradient = rasterDefinition("GradientRasterTime", s->line);
    file_.raster.rf = rasterDefinition("RadiofrequencyRasterTime", s->line);
    file_.raster.adc = rasterDefinition("AdcRasterTime", s->line);
    file_.raster.block = rasterDefinition("BlockDurationRaster", s->line);
    for (const std::string& name : required_)
        if (!harmless(name))
            failAt("requiredExtension", requiredLine_,
                   "the file requires the extension %.40s, which this reader cannot honour",
                   name.c_str());
}

void Parser::finishShape(Id id, std::int64_t declared, std::vector<double>& stored, long line)
{
    if (declared < 1)
        failAt("badValue", line, "[SHAPES] shape %lld declares %lld samples, at least 1 is needed",
               static_cast<long long>(id), static_cast<long long>(declared));
    const Index room = limits_.shapeSamples - shapeSamples_;
    if (static_cast<std::uint64_t>(declared) > room)
        failAt("tooLarge", line, "[SHAPES] shape %lld declares %lld samples; the file's shapes may "
               "hold %zu in all", static_cast<long long>(id), static_cast<long long>(declared),
               static_cast<std::size_t>(limits_.shapeSamples));
    Shape shape;
    const ShapeDecode result = decodeShape(stored, static_cast<std::size_t>(declared),
                                           shape.samples);
    if (result == ShapeDecode::BadRun)
        failAt("badShape", line, "[SHAPES] shape %lld: a run of equal values has no whole count "
               "after it", static_cast<long long>(id));
    if (result == ShapeDecode::NotFinite)
        failAt("badShape", line, "[SHAPES] shape %lld sums to values beyond the range of numbers",
               static_cast<long long>(id));
    if (result != ShapeDecode::Ok)
        failAt("shapeLength", line, "[SHAPES] shape %lld decompresses to %s samples, %lld are "
               "declared", static_cast<long long>(id),
               result == ShapeDecode::TooLong ? "more" : "fewer", static_cast<long long>(declared));
    shapeSamples_ += static_cast<Index>(declared);
    Row row;
    row.line = line;
    row.table = "SHAPES";
    define(file_.shapes, id, std::move(shape), row);
    stored.clear();
}

void Parser::readShapes(const Section& s)
{
    bool open = false;
    Id id = 0;
    std::int64_t declared = -1;
    long line = 0;
    std::vector<double> stored;
    auto finish = [&] {
        if (!open)
            return;
        if (declared < 0)
            failAt("badLine", line, "[SHAPES] shape %lld has no num_samples line",
                   static_cast<long long>(id));
        finishShape(id, declared, stored, line);
        open = false;
    };
    for (std::size_t k = s.begin; k < s.end; ++k) {
        const Line& l = lines_[k];
        if (isComment(l))
            continue;
        if (l.text.empty()) {
            finish();
            continue;
        }
        std::string_view key, rest;
        splitKey(l.text, key, rest);
        if (key == "shape_id") {
            finish();
            Row row;
            row.line = l.number;
            row.table = "SHAPES";
            row.token[0] = rest;
            id = this->id(row, 0);
            open = true;
            declared = -1;
            line = l.number;
        } else if (key == "num_samples") {
            if (!open || declared >= 0 || !stored.empty())
                failAt("badLine", l.number, "[SHAPES] num_samples must follow a shape_id line");
            if (!parseInteger(rest, declared) || declared < 0)
                failAt("badNumber", l.number, "[SHAPES] num_samples is '%.*s', not a count",
                       shown(rest), rest.data());
        } else {
            if (!open || declared < 0)
                failAt("badLine", l.number, "[SHAPES] a sample outside a shape (shape_id and "
                       "num_samples come first)");
            double v = 0;
            if (!parseReal(l.text, v))
                failAt("badNumber", l.number, "[SHAPES] shape %lld: sample '%.*s' is not a finite "
                       "number", static_cast<long long>(id), shown(l.text), l.text.data());
            // More stored values than declared samples cannot decode: stop
            // before they fill memory.
            if (stored.size() >= static_cast<std::uint64_t>(declared))
                failAt("shapeLength", line, "[SHAPES] shape %lld stores more values than its %lld "
                       "samples", static_cast<long long>(id), static_cast<long long>(declared));
            stored.push_back(v);
        }
    }
    finish();
}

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
        const std::int64_t time = integer(row, c, "time_id");
        // -1 is the half raster of 1.5 files; otherwise 0 or a shape.
        g.time = (v15 && time == -1) ? -1 : reference(row, c, "time_id");
        g.delay = nonNegative(row, c + 1, "delay");
        define(file_.gradients, id(row, 0), g, row);
    });
}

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

void Parser::readExtensions(const Section& s)
{
    // First the list entries "id type ref next" that blocks point into, then
    // for each extension a header "extension NAME type" and its own table,
    // which this reader does not need.
    std::unordered_map<Id, long> types;
    struct Entry { Id type, next; long line; };
    std::vector<Entry> entries;
    bool inTables = false;
    for (std::size_t k = s.begin; k < s.end; ++k) {
        const Line& l = lines_[k];
        if (l.text.empty() || isComment(l))
            continue;
        std::string_view key, rest;
        splitKey(l.text, key, rest);
        if (key == "extension") {
            inTables = true;
            std::string_view t[kMostColumns];
            if (splitTokens(rest, t, kMostColumns) != 2)
                failAt("badLine", l.number, "[EXTENSIONS] a header is 'extension NAME type'");
            Row row;
            row.line = l.number;
            row.table = "EXTENSIONS";
            row.token[0] = t[1];
            types.emplace(id(row, 0), l.number);
            const std::string name(t[0].substr(0, 40));
            if (!harmless(name))
                noteIgnored("extension " + name);
            continue;
        }
        if (inTables)
            continue;
        const Row row = columns(l, "EXTENSIONS", 4, "id type ref next");
        const Id entry = id(row, 0);
        if (!extensionList_.emplace(entry, l.number).second)
            failAt("duplicateId", l.number, "[EXTENSIONS] list entry %lld is defined twice",
                   static_cast<long long>(entry));
        entries.push_back({id(row, 1), reference(row, 3, "next"), l.number});
        integer(row, 2, "ref");
    }
    for (const Entry& e : entries) {
        if (types.count(e.type) == 0)
            failAt("undefinedId", e.line, "[EXTENSIONS] type %lld has no 'extension' header",
                   static_cast<long long>(e.type));
        if (e.next != 0 && extensionList_.count(e.next) == 0)
            failAt("undefinedId", e.line, "[EXTENSIONS] next entry %lld is not defined",
                   static_cast<long long>(e.next));
    }
}

void Parser::readBlocks(const Section& s)
{
    eachRow(s, "BLOCKS", 8, "id duration rf gx gy gz adc ext", [&](const Row& row) {
        Block b;
        b.id = id(row, 0);
        b.duration = integer(row, 1, "duration");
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
        const auto [where, fresh] = file_.blockIndex.emplace(b.id, file_.blocks.size());
        if (!fresh)
            failAt("duplicateId", row.line, "[BLOCKS] block %lld is defined twice (first at line "
                   "%ld)", static_cast<long long>(b.id), file_.blocks[where->second].line);
        file_.blocks.push_back(b);
    });
}

const Shape& Parser::shape(Id id, long line, const char* what, Id owner, const char* table) const
{
    const auto found = file_.shapes.find(id);
    if (found == file_.shapes.end())
        failAt("undefinedId", line, "[%s] %lld refers to %s %lld, which [SHAPES] does not define",
               table, static_cast<long long>(owner), what, static_cast<long long>(id));
    return found->second;
}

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

void Parser::checkEvents() const
{
    for (const auto& [id, rf] : file_.rf) {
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
        if (g.trapezoid)
            continue;
        if (g.shape == 0)
            failAt("badValue", g.line, "[GRADIENTS] %lld has no shape (shape_id 0)",
                   static_cast<long long>(id));
        const Index n = shape(g.shape, g.line, "shape", id, "GRADIENTS").samples.size();
        if (g.time > 0)
            checkTimeShape(g.time, n, g.line, id, "GRADIENTS", "shape");
    }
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
    file_.blockStart.assign(1, 0);
    for (const Block& b : file_.blocks) {
        std::int64_t end = 0;
        if (__builtin_add_overflow(file_.blockStart.back(), b.duration, &end))
            failAt("tooLarge", b.line, "[BLOCKS] the blocks up to %lld last longer than 64-bit "
                   "counts of the block raster hold", static_cast<long long>(b.id));
        file_.blockStart.push_back(end);
        const double length = static_cast<double>(b.duration) * file_.raster.block;
        auto fits = [&](double delay, double duration, const char* what, Id event, long line) {
            const double last = delay * 1e-6 + duration;
            if (last > length + kTimeSlack)
                failAt("eventTooLong", b.line, "[BLOCKS] block %lld lasts %.9g s, its %s %lld "
                       "(line %ld) lasts %.9g s from the block's start",
                       static_cast<long long>(b.id), length, what, static_cast<long long>(event),
                       line, last);
        };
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
        if (b.ext != 0 && extensionList_.count(b.ext) == 0)
            undefined("extension list entry", b.ext);
    }
}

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
    return std::move(file_);
}

}  // namespace

std::string SequenceFile::version() const
{
    std::string v = std::to_string(major) + "." + std::to_string(minor);
    if (!revision.empty())
        v += "." + revision;
    return v;
}

double rfDuration(const SequenceFile& file, const RfEvent& rf)
{
    const Shape& mag = file.shapes.at(rf.magShape);
    if (rf.timeShape == 0)
        return static_cast<double>(mag.samples.size()) * file.raster.rf;
    return file.shapes.at(rf.timeShape).samples.back() * file.raster.rf;
}

double gradientDuration(const SequenceFile& file, const GradientEvent& g)
{
    if (g.trapezoid)
        return (g.rise + g.flat + g.fall) * 1e-6;
    const double n = static_cast<double>(file.shapes.at(g.shape).samples.size());
    if (g.time == 0)
        return n * file.raster.gradient;
    if (g.time == -1)
        return (n + 1) * 0.5 * file.raster.gradient;
    return file.shapes.at(g.time).samples.back() * file.raster.gradient;
}

double adcDuration(const AdcEvent& adc)
{
    return static_cast<double>(adc.num) * adc.dwell * 1e-9;
}

SequenceFile parseSequence(std::string_view text, const std::string& name, const Limits& limits)
{
    if (text.size() > limits.fileBytes)
        fail("tooLarge", name, 0, "%zu bytes, more than the %zu a sequence file may hold",
             text.size(), limits.fileBytes);
    return Parser(text, name, limits).run();
}

}  // namespace bloch::pulseq
