#pragma once

// The parser of Pulseq text files, shared by the files that hold its parts:
// the lines and sections (sequence_parse.cpp), the version, definitions and
// extensions (parse_header.cpp), the shapes (parse_shapes.cpp), the event
// and block tables (parse_events.cpp) and the checks of what the blocks
// refer to (parse_checks.cpp).

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sequence_file.h"
#include "sequence_text.h"

namespace bloch::pulseq::parsing {

constexpr std::size_t kMostColumns = 16;
constexpr Id kLargestId = 4294967295;  // IDs are 32-bit
// Events may end this much after their block (s): far below any raster, far
// above the rounding of a sum of raster times.
constexpr double kTimeSlack = 0.5e-9;

// The extensions this reader honours; a file may require any of them.
inline const char* const kKnownExtensions[] = {"LABELSET", "LABELINC", "ROTATIONS",
                                               "RF_SHIMS", "TRIGGERS", "DELAYS"};
enum class ExtensionKind { Unknown, LabelSet, LabelInc, Rotations, RfShims, Triggers, Delays };

inline ExtensionKind extensionKind(std::string_view name)
{
    int j = 0;
    for (const char* known : kKnownExtensions) {
        ++j;
        if (name == known)
            return static_cast<ExtensionKind>(j);
    }
    return ExtensionKind::Unknown;
}

// A line of the list that blocks point into: "id type ref next".
struct ExtensionEntry {
    Id type = 0, ref = 0, next = 0;
    long line = 0;
};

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
    Parser(std::string_view text, const std::string& name, const Limits& limits,
           const StopCheck& stop)
        : lines_(splitLines(text, stop)), limits_(limits), stop_(stop), pacer_(stop_, kLinesPerCheck)
    {
        file_.name = name;
        textBytes_ = static_cast<double>(text.size() + lines_.size() * sizeof(Line));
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
    void readExtensionRow(ExtensionKind kind, const Line& line);
    void readShim(const Line& line);
    void checkExtensionTables();
    // The index in file_.extensionSets of the list starting at `head`,
    // resolved on first use.
    std::int64_t extensionSet(Id head, const Block& b);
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
    // Calls read(key, rest, line) for every "key value..." line of a section.
    template <class Read>
    void eachKey(const Section& s, Read read) const;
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
    StopCheck stop_;
    // Counts lines (and blocks, events) read; asks the stop check per run.
    mutable StopPacer pacer_;
    SequenceFile file_;
    std::vector<Section> sections_;
    Index shapeSamples_ = 0;
    double textBytes_ = 0;  // the file's text and its line records, held while parsing
    std::unordered_map<Id, ExtensionEntry> extensionList_;
    std::unordered_map<Id, ExtensionKind> extensionTypes_;  // type number -> kind
    std::unordered_map<Id, std::int64_t> extensionSets_;     // list head -> set
    std::vector<std::string> required_;
    long requiredLine_ = 0;
};

inline bool isComment(const Line& line)
{
    return !line.text.empty() && line.text[0] == '#';
}

// %.*s of a token, at most 40 bytes of it: the token is the file's text.
inline int shown(std::string_view token)
{
    return static_cast<int>(std::min<std::size_t>(token.size(), 40));
}

template <class Read>
void Parser::eachRow(const Section& s, const char* table, std::size_t needed, const char* layout,
                     Read read) const
{
    for (std::size_t k = s.begin; k < s.end; ++k) {
        if (!lines_[k].text.empty() && !isComment(lines_[k]))
            read(columns(lines_[k], table, needed, layout));
        pacer_.done(1);
    }
}

template <class Read>
void Parser::eachKey(const Section& s, Read read) const
{
    for (std::size_t k = s.begin; k < s.end; ++k) {
        const Line& line = lines_[k];
        pacer_.done(1);
        if (line.text.empty() || isComment(line))
            continue;
        std::string_view key, rest;
        splitKey(line.text, key, rest);
        read(key, rest, line);
    }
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

}  // namespace bloch::pulseq::parsing
