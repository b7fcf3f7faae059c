// [VERSION], [DEFINITIONS] and [EXTENSIONS]: what the rest of the file is
// read by, and what it asks of a reader.

#include "sequence_error.h"
#include "sequence_parser.h"

namespace bloch::pulseq::parsing {

void Parser::readVersion()
{
    const Section* s = section("VERSION");
    if (s == nullptr)
        failAt("missingVersion", 0, "no [VERSION] section: the file's layout is unknown");
    bool haveMajor = false, haveMinor = false;
    eachKey(*s, [&](std::string_view key, std::string_view rest, const Line& line) {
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
    });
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
    std::unordered_map<std::string, std::size_t> position;
    eachKey(*s, [&](std::string_view key, std::string_view rest, const Line& line) {
        // A key given twice: the later value holds.
        const auto [where, fresh] = position.emplace(std::string(key), file_.definitions.size());
        if (fresh)
            file_.definitions.emplace_back(std::string(key), std::string(rest));
        else
            file_.definitions[where->second].second = std::string(rest);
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
    });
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
        pacer_.done(1);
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

}  // namespace bloch::pulseq::parsing
