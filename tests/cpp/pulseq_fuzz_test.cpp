// The Pulseq reader on mutated and truncated versions of the small valid
// files, built with AddressSanitizer and UndefinedBehaviorSanitizer: every
// input must give either a pulse whose rows are whole and finite, or a
// SequenceError with a known reason and a message naming the file. A read
// past a buffer, an overflow or a leak stops the test under the sanitizers.
// The mutations come from a fixed seed, so every run tries the same inputs.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pulseq_corpus.h"
#include "pulseq_files.h"
#include "sequence/read_sequence.h"
#include "sequence/sequence_error.h"

namespace {

using namespace bloch::pulseq;

// splitmix64: small, fast and the same everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

private:
    std::uint64_t state_;
};

const char* const kNumbers[] = {"0", "-1", "1", "-0", "4294967295", "4294967296",
                                "9223372036854775807", "-9223372036854775808",
                                "99999999999", "1e308", "-1e308", "1e-320", "nan", "inf",
                                "0.5", "2.5", "+", "-", "1e", "", "00000000000000000000001"};
const char kBytes[] = "0123456789-+.e \t\n\r[]#_xX\0";

std::vector<std::size_t> lineStarts(const std::string& s)
{
    std::vector<std::size_t> starts{0};
    for (std::size_t k = 0; k < s.size(); ++k)
        if (s[k] == '\n')
            starts.push_back(k + 1);
    return starts;
}

std::string mutate(std::string s, Random& r, const std::vector<std::string>& seeds)
{
    const std::size_t edits = 1 + r.below(4);
    for (std::size_t e = 0; e < edits && !s.empty(); ++e) {
        const std::size_t at = r.below(s.size());
        switch (r.below(8)) {
        case 0:  // any byte
            s[at] = static_cast<char>(r.below(256));
            break;
        case 1:  // a byte the format cares about
            s[at] = kBytes[r.below(sizeof kBytes - 1)];
            break;
        case 2:  // delete a stretch
            s.erase(at, 1 + r.below(20));
            break;
        case 3: {  // a number in place of a token
            std::size_t end = at;
            while (end < s.size() && s[end] != ' ' && s[end] != '\n')
                ++end;
            s.replace(at, end - at, kNumbers[r.below(sizeof kNumbers / sizeof *kNumbers)]);
            break;
        }
        case 4: {  // a line repeated
            const std::vector<std::size_t> starts = lineStarts(s);
            const std::size_t k = r.below(starts.size());
            const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : s.size();
            s.insert(starts[r.below(starts.size())], s.substr(starts[k], end - starts[k]));
            break;
        }
        case 5: {  // a line from another file
            const std::string& other = seeds[r.below(seeds.size())];
            const std::vector<std::size_t> starts = lineStarts(other);
            const std::size_t k = r.below(starts.size());
            const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : other.size();
            s.insert(lineStarts(s)[r.below(lineStarts(s).size())],
                     other.substr(starts[k], end - starts[k]));
            break;
        }
        case 6:  // a digit more
            s.insert(at, 1, static_cast<char>('0' + r.below(10)));
            break;
        default:  // cut off
            s.resize(at);
            break;
        }
    }
    return s;
}

const std::set<std::string>& knownReasons()
{
    static const std::set<std::string> reasons{
        "missingVersion", "unsupportedVersion", "requiredExtension", "eventTooLong",
        "shapeLength",    "undefinedId",        "badNumber",         "badLine",
        "duplicateId",    "badShape",           "missingDefinition", "badValue",
        "tooLarge",       "badBlocks",          "unknownLabel"};
    return reasons;
}

const bloch::NamedValue& field(const bloch::NamedFields& f, const char* name)
{
    for (const auto& entry : f.fields)
        if (entry.first == name)
            return entry.second;
    static const bloch::NamedValue none;
    ADD_FAILURE() << "no field " << name;
    return none;
}

bool allFinite(const std::vector<double>& v)
{
    for (double x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

class Outcomes {
public:
    // Reads `text` with `request`; checks the result or the error.
    void read(const std::string& text, const SequenceRequest& request, const char* what)
    {
        try {
            const SequenceReading reading(text, "fuzz.seq", request);
            // Half the reads into rows of the caller's, as the gateway plays.
            if (++reads_ % 2) {
                SequenceRecords r = reading.play();
                check(r.pulse, r, what);
                for (const bloch::NamedFields& channel : r.channels)
                    for (const char* row : {"RFamp", "RFphase"})
                        ASSERT_TRUE(allFinite(field(channel, row).row)) << what << " " << row;
            } else {
                std::vector<double> rows[6];
                for (auto& row : rows)
                    row.assign(reading.steps(), NAN);
                const bool rowTp = reading.unequalSteps();
                bloch::pulseq::PulseRows given{rows[0].data(), rows[1].data(), rows[2].data(),
                                               rows[3].data(), rows[4].data(),
                                               rowTp ? rows[5].data() : nullptr};
                // Transmit channels 2..C: an amplitude and a phase row each.
                std::vector<std::vector<double>> channels(2 * (reading.channels() - 1),
                                                          std::vector<double>(reading.steps(), NAN));
                for (std::size_t c = 0; c < channels.size(); c += 2) {
                    given.channelAmp.push_back(channels[c].data());
                    given.channelPhase.push_back(channels[c + 1].data());
                }
                SequenceRecords r = reading.play(given);
                for (const std::vector<double>& row : channels)
                    ASSERT_TRUE(allFinite(row)) << what << ": a channel's row";
                bloch::NamedFields pulse;
                if (rowTp)
                    pulse.row("tp", rows[5]);
                else
                    pulse.scalar("tp", static_cast<double>(reading.steps()) * reading.dt());
                const char* names[] = {"RFamp", "RFphase", "Gx", "Gy", "Gz"};
                for (int k = 0; k < 5; ++k)
                    pulse.row(names[k], rows[k]);
                check(pulse, r, what);
            }
            ++counts_["(read)"];
        } catch (const SequenceError& e) {
            const std::string message = e.what();
            EXPECT_TRUE(knownReasons().count(e.reason())) << e.reason() << ": " << message;
            EXPECT_EQ(message.rfind("file 'fuzz.seq'", 0), 0u) << message;
            EXPECT_LT(message.size(), 1000u);
            ++counts_[e.reason()];
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << ": unexpected " << e.what();
        }
    }

    void report() const
    {
        for (const auto& [outcome, n] : counts_)
            std::printf("  %-18s %zu\n", outcome.c_str(), n);
    }

private:
    // Every row whole and finite (the rows of the caller's start as NaN, so
    // a value the player left unwritten shows), every sample in a step.
    void check(const bloch::NamedFields& pulse, const SequenceRecords& r, const char* what)
    {
        const std::vector<double>& tp = field(pulse, "tp").row;
        const std::size_t N = field(pulse, "RFamp").row.size();
        ASSERT_TRUE(tp.size() == 1 || tp.size() == N) << what;
        for (double dt : tp)
            ASSERT_TRUE(std::isfinite(dt) && dt >= 0) << what;
        for (const char* row : {"RFamp", "RFphase", "Gx", "Gy", "Gz"}) {
            ASSERT_EQ(field(pulse, row).row.size(), N) << what << " " << row;
            ASSERT_TRUE(allFinite(field(pulse, row).row)) << what << " " << row;
        }
        const std::vector<double>& step = field(r.adc, "step").row;
        ASSERT_EQ(field(r.adc, "t").row.size(), step.size());
        ASSERT_TRUE(allFinite(field(r.adc, "t").row) && allFinite(field(r.adc, "phase").row));
        ASSERT_EQ(field(r.adc, "k").row.size(), 3 * step.size());
        ASSERT_TRUE(allFinite(field(r.adc, "k").row)) << what;
        for (double k : step)
            ASSERT_TRUE(k >= (N ? 1 : 0) && k <= static_cast<double>(N)) << what;
    }

    std::map<std::string, std::size_t> counts_;
    std::size_t reads_ = 0;
};

SequenceRequest request(Random& r)
{
    SequenceRequest q;
    // Bounds well below memory, so that a file asking for too much meets
    // them rather than the sanitizer's allocator.
    q.limits.shapeSamples = 1 << 20;
    q.limits.steps = 1 << 20;
    q.limits.adcSamples = 1 << 16;
    q.limits.fileBytes = 1 << 16;
    const double steps[] = {NAN, 1e-6, 2e-6, 3.3e-6, 1e-5, 1e-9};
    q.dt = steps[r.below(6)];
    q.events = r.below(4) == 0;
    if (r.below(4) == 0) {
        q.allBlocks = false;
        q.blocks = {1.0 + static_cast<double>(r.below(3))};
        if (r.below(2))
            q.blocks.push_back(q.blocks[0] + 1);
    }
    if (r.below(3) == 0)
        q.frequencyMHz = 123.2;
    return q;
}

// The hand-written files and small ones of each extension.
std::vector<std::string> seedFiles()
{
    namespace corpus = pulseq_corpus;
    std::vector<std::string> seeds = pulseq_files::all();
    corpus::Radial radial;
    radial.spokes = 2;
    corpus::Epi epi;
    epi.slices = 2;
    epi.navigators = 1;
    epi.lines = 2;
    for (const std::string& text : {corpus::radial(radial), corpus::epi(epi, 4),
                                    corpus::shims(corpus::Shims()), corpus::timing(5)})
        seeds.push_back(text);
    return seeds;
}

TEST(PulseqFuzz, TruncatedFilesGiveValuesOrIdentifiedErrors)
{
    Outcomes outcomes;
    Random r(1);
    for (const std::string& seed : seedFiles())
        for (std::size_t n = 0; n <= seed.size(); ++n)
            outcomes.read(seed.substr(0, n), request(r), "truncated");
    outcomes.report();
}

TEST(PulseqFuzz, MutatedFilesGiveValuesOrIdentifiedErrors)
{
    Outcomes outcomes;
    Random r(20261230);
    const std::vector<std::string> seeds = seedFiles();
    for (const std::string& seed : seeds) {
        outcomes.read(seed, request(r), "seed");
        for (int k = 0; k < 2500; ++k)
            outcomes.read(mutate(seed, r, seeds), request(r), "mutated");
    }
    outcomes.report();
}

}  // namespace
