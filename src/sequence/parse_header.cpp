// [VERSION] and [DEFINITIONS]: what the rest of the file is read by, and
// what it asks of a reader.

#include "sequence_error.h"
#include "sequence_parser.h"

namespace bloch::pulseq::parsing {

// Settles the format version, the raster times and the required extensions, and refuses a file
// that lacks or exceeds what can be read. readVersion has to come before the event tables, whose
// columns depend on the version. readDefinitions first gathers all keys, then takes the four
// raster times from them through rasterDefinition and tests the required names. Both go through
// section() and eachKey, and end in failAt on an error.
void Parser::readVersion()
{
    const Section* s = section("VERSION");
    if (s == nullptr)
        failAt("missingVersion", 0, "no [VERSION] section: the file's layout is unknown");
    bool haveMajor = false, haveMinor = false;
    eachKey(*s, [&](std::string_view key, std::string_view rest, const Line& line) {
        std::int64_t v = 0;
        if (key == "major" || key == "minor") {
            // The upper limit also guarantees that the value fits the int it is cast to below.
            if (!parseInteger(rest, v) || v < 0 || v > 1000000)
                failAt("badNumber", line.number, "[VERSION] %.*s is '%.*s', not a version number",
                       shown(key), key.data(), shown(rest), rest.data());
            (key == "major" ? file_.major : file_.minor) = static_cast<int>(v);
            (key == "major" ? haveMajor : haveMinor) = true;
        } else if (key == "revision") {
            file_.revision = std::string(rest.substr(0, 40));
        }
    });
    // Separate flags tell a missing key from a value of 0. If both are missing, the message names
    // major.
    if (!haveMajor || !haveMinor)
        failAt("missingVersion", s->line, "[VERSION] gives no %s version",
               haveMajor ? "minor" : "major");
    if (file_.major != 1 || (file_.minor != 4 && file_.minor != 5))
        failAt("unsupportedVersion", s->line,
               "version %d.%d is not supported: versions 1.4.x and 1.5.x are read", file_.major,
               file_.minor);
}

// A linear search is enough, since readDefinitions keeps each key once and the first match is the
// value that holds. The negated comparison refuses NaN as well as zero and negative times.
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
    // Reached only when the loop finds no match; failAt does not return, so no value is needed
    // here.
    failAt("missingDefinition", line, "[DEFINITIONS] has no %s (needed since version 1.4)", key);
}

void Parser::readDefinitions()
{
    const Section* s = section("DEFINITIONS");
    if (s == nullptr)
        failAt("missingDefinition", 0, "no [DEFINITIONS] section: the raster times are needed");
    // Maps each key to its place in file_.definitions, which keeps the order of first appearance:
    // keys A, B, A give two entries, with A still first but holding the third line's value.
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
            // splitTokens can report more tokens than the array holds, so this must come before
            // the loop that reads names up to n.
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
    // A required extension that is unknown stops the read, whereas one that is merely present in
    // [EXTENSIONS] is noted as ignored and skipped.
    for (const std::string& name : required_)
        if (extensionKind(name) == ExtensionKind::Unknown)
            failAt("requiredExtension", requiredLine_,
                   "the file requires the extension %.40s, which this reader cannot honour",
                   name.c_str());
}

}  // namespace bloch::pulseq::parsing
