// [EXTENSIONS]: the list that blocks point into ("id type ref next"), the
// headers "extension NAME type" that give the types their names, and the
// tables of the extensions the reader honours. Each block's list is
// resolved once per distinct start into what it holds.

#include <cmath>
#include <cstring>
#include <string>

#include "sequence_error.h"
#include "sequence_parser.h"

namespace bloch::pulseq::parsing {

namespace {

// More than a real list holds (a few labels, a rotation, a shim, a trigger,
// a soft delay); a longer list, or one that runs in a circle, is refused.
constexpr std::size_t kMostListEntries = 256;
// Reads the extension list and its tables, then resolves a block's list into a set the block can
// refer to by index. readExtensions sends each line either into extensionList_ or, by way of
// readExtensionRow and readShim, into the table of the latest header. Once all lines are in, it
// checks the links between entries, types and shims. extensionSet is called later, from
// checkBlocks, and depends on those checks when it walks a list.
constexpr std::int64_t kMostChannels = 64;

// The kinds are numbered one ahead of the names: the kind of value 1 takes the name at position 0.
// The enum and kKnownExtensions must be kept in the same order.
const char* tableName(ExtensionKind kind)
{
    return kKnownExtensions[static_cast<int>(kind) - 1];
}

// Half a unit of the last digit a number was written with: "0.7071" and
// "7.071e-1" 5e-5, "1" 0.5. What the writer's rounding may have moved it.
double halfLastDigit(std::string_view token)
{
    // For "7.071e-1" the mantissa is "7.071" with 3 decimals and the exponent is -1, so the power
    // is -4 and the result 5e-5. Without an exponent, substr up to npos keeps the whole token.
    const std::size_t e = token.find_first_of("eE");
    const std::string_view mantissa = token.substr(0, e);
    std::int64_t exponent = 0;
    if (e != std::string_view::npos && !parseInteger(token.substr(e + 1), exponent))
        exponent = 0;
    const std::size_t dot = mantissa.find('.');
    const std::int64_t decimals =
        dot == std::string_view::npos ? 0 : static_cast<std::int64_t>(mantissa.size() - dot - 1);
    // At the ends of this range a double has already become 0 or infinity, so the clamp changes no
    // result; the rotation check caps the value as well.
    const double power = static_cast<double>(std::clamp<std::int64_t>(exponent - decimals, -400, 400));
    return 0.5 * std::pow(10.0, power);
}

}  // namespace

// Lines before the first header are list entries, and lines after it belong to the header last
// seen. inTables is kept apart from table because a header of unknown name also ends the list, and
// its rows must be skipped rather than taken for entries.
void Parser::readExtensions(const Section& s)
{
    ExtensionKind table = ExtensionKind::Unknown;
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
            // The header's type is its second token. It is put into a row of its own so that id()
            // can check it like any other ID column.
            Row row;
            row.line = l.number;
            row.table = "EXTENSIONS";
            row.token[0] = t[1];
            const Id type = id(row, 0);
            table = extensionKind(t[0]);
            const auto [where, fresh] = extensionTypes_.emplace(type, table);
            // Repeating a header with the same type and the same kind is accepted, and so are two
            // unknown names under one type, since both map to Unknown.
            if (!fresh && where->second != table)
                failAt("duplicateId", l.number, "[EXTENSIONS] type %lld names two extensions",
                       static_cast<long long>(type));
            if (table == ExtensionKind::Unknown)
                noteIgnored("extension " + std::string(t[0].substr(0, 40)));
            continue;
        }
        if (inTables) {
            if (table != ExtensionKind::Unknown)
                readExtensionRow(table, l);
            continue;
        }
        const Row row = columns(l, "EXTENSIONS", 4, "id type ref next");
        const Id entry = id(row, 0);
        ExtensionEntry e;
        e.type = id(row, 1);
        // Which table ref points into depends on the type, whose header comes further down, so it
        // is read as a bare integer here and looked up in extensionSet.
        e.ref = integer(row, 2, "ref");
        e.next = reference(row, 3, "next");
        e.line = l.number;
        if (!extensionList_.emplace(entry, e).second)
            failAt("duplicateId", l.number, "[EXTENSIONS] list entry %lld is defined twice",
                   static_cast<long long>(entry));
    }
    // This waits for the end of the section because an entry may point to a later one and the
    // headers follow the list. It covers entries no block uses too, and it lets extensionSet fetch
    // types and next entries with at().
    for (const auto& [entry, e] : extensionList_) {
        if (extensionTypes_.count(e.type) == 0)
            failAt("undefinedId", e.line, "[EXTENSIONS] type %lld has no 'extension' header",
                   static_cast<long long>(e.type));
        if (e.next != 0 && extensionList_.count(e.next) == 0)
            failAt("undefinedId", e.line, "[EXTENSIONS] next entry %lld is not defined",
                   static_cast<long long>(e.next));
    }
    checkExtensionTables();
}

void Parser::readExtensionRow(ExtensionKind kind, const Line& l)
{
    const char* table = tableName(kind);
    switch (kind) {
    case ExtensionKind::LabelSet:
    case ExtensionKind::LabelInc: {
        const Row row = columns(l, table, 3, "id value label");
        LabelEvent e;
        e.value = integer(row, 1, "value");
        e.label = labelIndex(row.token[2]);
        e.increment = kind == ExtensionKind::LabelInc;
        // A negative index means an unknown label. Refusing it here matters later, as extensionSet
        // shifts a bit by this index.
        if (e.label < 0)
            failAt("unknownLabel", l.number, "[%s] the label '%.*s' is not one of the format's "
                   "(SLC SEG REP AVG SET ECO PHS LIN PAR NAV REV SMS REF IMA NOISE PMC NOROT "
                   "NOPOS NOSCL ONCE TRID)", table, shown(row.token[2]), row.token[2].data());
        // Set and increment labels live in separate maps, so the same ID may appear once in each.
        define(e.increment ? file_.labelInc : file_.labelSet, id(row, 0), e, row);
        break;
    }
    case ExtensionKind::Rotations: {
        const Row row = columns(l, table, 5, "id q0 qx qy qz");
        double q[4], length = 0, rounding = 0;
        for (int j = 0; j < 4; ++j) {
            q[j] = real(row, 1 + j, "quaternion");
            length += q[j] * q[j];
        }
        length = std::sqrt(length);
        // To first order the written digits move the length by at most the
        // sum of |q_j| times each one's rounding, over the length. Writers
        // drop trailing zeros ("1", "0.5"): a value is taken as written to
        // at least four decimals, and any to 1e-6.
        for (int j = 0; j < 4; ++j)
            rounding += std::fabs(q[j]) * std::fmin(halfLastDigit(row.token[1 + j]), 5e-5);
        // For "0.7071 0 0 0.7071" the length is about 0.9999904, off by 9.6e-6, while the rounding
        // allows about 7.1e-5, so it passes. An all-zero quaternion makes rounding / length a NaN,
        // which fmax drops; the difference of 1 then exceeds 1e-6 and the row is refused before
        // the division below.
        if (!(std::fabs(length - 1) <= std::fmax(rounding / length, 1e-6)))
            failAt("badValue", l.number, "[ROTATIONS] the quaternion %.9g %.9g %.9g %.9g has "
                   "length %.12g, not 1 (beyond the rounding of its digits)", q[0], q[1], q[2],
                   q[3], length);
        // Dividing by the length removes the rounding error that was let through, so the matrix
        // does not scale the gradients.
        const double w = q[0] / length, x = q[1] / length, y = q[2] / length, z = q[3] / length;
        Rotation r;
        // The matrix is stored row by row. With w = z = 0.7071 and x = y = 0 its rows are about 0
        // -1 0, 1 0 0 and 0 0 1, a quarter turn about z.
        const double R[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),
                             2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                             2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)};
        std::memcpy(r.R, R, sizeof R);
        define(file_.rotations, id(row, 0), r, row);
        break;
    }
    case ExtensionKind::RfShims:
        readShim(l);
        break;
    case ExtensionKind::Triggers: {
        const Row row = columns(l, table, 5, "id type channel delay duration");
        Trigger t;
        t.type = integer(row, 1, "type");
        t.channel = integer(row, 2, "channel");
        t.delay = nonNegative(row, 3, "delay");
        t.duration = nonNegative(row, 4, "duration");
        define(file_.triggers, id(row, 0), t, row);
        break;
    }
    case ExtensionKind::Delays: {
        const Row row = columns(l, table, 5, "id num offset factor hint");
        SoftDelay d;
        d.num = integer(row, 1, "num");
        d.offset = real(row, 2, "offset");
        d.factor = real(row, 3, "factor");
        // The token is only a view, so the hint is copied into a string of its own, cut to 40
        // characters.
        d.hint = std::string(row.token[4].substr(0, 40));
        define(file_.delays, id(row, 0), d, row);
        break;
    }
    default:
        break;
    }
}

// "id num_chan mag_1 phase_1 ... mag_C phase_C": more values than other
// rows, each read as a row of one.
void Parser::readShim(const Line& l)
{
    constexpr std::size_t kMost = 2 + 2 * kMostChannels;
    std::string_view t[kMost];
    const std::size_t n = splitTokens(l.text, t, kMost);
    // Wraps one token as a row with a single column, so that id(), integer() and real() can be
    // used with column 0 whatever the token's real position.
    auto one = [&](std::size_t k) {
        Row row;
        row.line = l.number;
        row.table = "RF_SHIMS";
        row.count = 1;
        row.token[0] = t[k];
        return row;
    };
    if (n < 2)
        failAt("badLine", l.number, "[RF_SHIMS] has %zu value%s, at least 2 are needed (id "
               "num_chan mag_1 phase_1 ...)", n, n == 1 ? "" : "s");
    const Row head = one(0);
    const std::int64_t C = integer(one(1), 0, "num_chan");
    // The range is checked before 2 + 2 * C is worked out, so that sum cannot overflow and is at
    // most 130, the size of t.
    if (C < 1 || C > kMostChannels)
        failAt("badValue", l.number, "[RF_SHIMS] num_chan is %lld, 1 to %lld channels are read",
               static_cast<long long>(C), static_cast<long long>(kMostChannels));
    // The exact match guarantees that every index in the loop below was filled. Two channels need
    // 6 values: magnitudes at 2 and 4, phases at 3 and 5.
    if (n != static_cast<std::size_t>(2 + 2 * C))
        failAt("badLine", l.number, "[RF_SHIMS] has %zu values, %lld are needed (id num_chan and "
               "mag, phase for each of %lld channels)", n, static_cast<long long>(2 + 2 * C),
               static_cast<long long>(C));
    Shim s;
    for (std::int64_t c = 0; c < C; ++c) {
        s.mag.push_back(nonNegative(one(2 + 2 * c), 0, "mag"));
        s.phase.push_back(real(one(3 + 2 * c), 0, "phase"));
    }
    define(file_.shims, id(head, 0), s, head);
}

// Every shim plays on the same channels.
void Parser::checkExtensionTables()
{
    const Shim* first = nullptr;
    // The map need not run in file order, so the shim with the lowest line is sought and serves as
    // the reference. An error then points at a later line that disagrees with the first one.
    for (const auto& [id, s] : file_.shims)
        if (first == nullptr || s.line < first->line)
            first = &s;
    if (first == nullptr)
        return;
    for (const auto& [id, s] : file_.shims)
        if (s.mag.size() != first->mag.size())
            failAt("badValue", s.line, "[RF_SHIMS] %lld has %zu channels, the shim of line %ld "
                   "has %zu: every shim plays on the same channels", static_cast<long long>(id),
                   s.mag.size(), first->line, first->mag.size());
    file_.channels = first->mag.size();
}

// Blocks that start at the same entry share one set: the first call walks the list and stores the
// result, later calls return its index. An error in a list therefore names the first block that
// uses it.
std::int64_t Parser::extensionSet(Id head, const Block& b)
{
    const auto known = extensionSets_.find(head);
    if (known != extensionSets_.end())
        return known->second;
    BlockExtensions set;
    std::size_t length = 0;
    for (Id at = head; at != 0;) {
        // Exactly 256 entries pass. A circle such as 1, 2, 1 never reaches 0, so the count is what
        // ends the loop, at the 257th step.
        if (++length > kMostListEntries)
            failAt("badValue", b.line, "[BLOCKS] block %lld: its extension list is longer than "
                   "%zu entries, or runs in a circle", static_cast<long long>(b.id),
                   kMostListEntries);
        const ExtensionEntry& e = extensionList_.at(at);
        const ExtensionKind kind = extensionTypes_.at(e.type);
        auto undefined = [&] {
            failAt("undefinedId", e.line, "[EXTENSIONS] entry %lld refers to %s %lld, which is "
                   "not defined", static_cast<long long>(at), tableName(kind),
                   static_cast<long long>(e.ref));
        };
        // For kinds a block may hold once. A slot of 0 means none was met yet, so a second entry
        // is refused even if it has the same ref.
        auto once = [&](Id& slot, bool defined) {
            if (!defined)
                undefined();
            if (slot != 0)
                failAt("badValue", e.line, "[EXTENSIONS] the list of block %lld holds a second "
                       "%s entry (%lld): a block plays one", static_cast<long long>(b.id),
                       tableName(kind), static_cast<long long>(at));
            slot = e.ref;
        };
        switch (kind) {
        case ExtensionKind::LabelSet:
        case ExtensionKind::LabelInc: {
            const auto& table = kind == ExtensionKind::LabelSet ? file_.labelSet : file_.labelInc;
            const auto found = table.find(e.ref);
            if (found == table.end())
                undefined();
            // Labels are added in the order of the list, set and increment mixed, so that order is
            // still there for whoever applies them.
            set.labels.push_back(found->second);
            // One bit per label index records which labels blocks really use; labels that are
            // defined but not reached from a block leave no mark.
            file_.labelsUsed |= 1u << found->second.label;
            break;
        }
        case ExtensionKind::Rotations:
            once(set.rotation, file_.rotations.count(e.ref) != 0);
            break;
        case ExtensionKind::RfShims:
            once(set.shim, file_.shims.count(e.ref) != 0);
            break;
        case ExtensionKind::Triggers:
            if (file_.triggers.count(e.ref) == 0)
                undefined();
            set.triggers.push_back(e.ref);
            break;
        case ExtensionKind::Delays:
            if (file_.delays.count(e.ref) == 0)
                undefined();
            set.delays.push_back(e.ref);
            break;
        // An entry of an unknown extension adds nothing, but its next link is still followed, so
        // known entries behind it are kept.
        default:
            break;
        }
        at = e.next;
    }
    // The index is taken before the push_back that fills it. Mind the two similar names:
    // file_.extensionSets holds the sets, extensionSets_ maps a list's first entry to its index
    // there.
    const std::int64_t index = static_cast<std::int64_t>(file_.extensionSets.size());
    file_.extensionSets.push_back(std::move(set));
    extensionSets_.emplace(head, index);
    return index;
}

}  // namespace bloch::pulseq::parsing
