// The extensions on files of the test's own generator, each against what its
// design gives without the reader: rotated gradients against the rotation
// matrix of the angle and axis (Rodrigues' formula) times the same file's
// logical gradients, k along the turned readout; the labels of each sample
// from the EPI's loop counters; each channel's RF from the shim's weights;
// triggers and soft delays reported and changing nothing else. Then the
// refusals, and a shimmed file through SimEnsembleMultiTx against a
// two-channel pulse built by hand.

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ensemble_test_support.h"
#include "pulseq_corpus.h"
#include "scratch_file.h"
#include "sequence/sequence_error.h"
#include "sequence/sequence_play.h"
#include "sequence/sequence_records.h"

// Plays generated sequence texts and compares the resulting per-step arrays, in several tests
// against the same text without its extension, so that only the extension's effect is judged.
// play() takes a text through parser, block selection and player; stepsIn() turns time windows
// into step indices, which lets the same checks run on uniform steps and on the events grid. For
// the refusals, edit() spoils a good text and lineOf() finds the line the error has to name. Two
// tests go through the gateways declared here instead, with the text in a scratch file, because a
// gateway is given a path. No state is shared between tests.
STANDIN_GATEWAY(ReadPulseq);
STANDIN_GATEWAY(SimEnsembleMultiTx);

namespace {

using namespace bloch::pulseq;
namespace corpus = pulseq_corpus;
using Complex = std::complex<double>;
using bloch::Index;
using bloch::NamedFields;
using fixtures::FinalM;
using fixtures::runGateway;

// An empty block list plays the whole file; otherwise selectBlocks fills the range in the options.
// Block numbers count from 1, as in the file, whereas blockStart in the result is indexed from 0.
PlayedSequence play(const std::string& text, bool events = false, std::vector<double> blocks = {})
{
    const SequenceFile file = parseSequence(text, "test.seq");
    PlayOptions o;
    o.dt = 1e-6;
    o.events = events;
    if (blocks.empty())
        o.count = file.blocks.size();
    else
        selectBlocks(file, blocks, o);
    return playSequence(file, o);
}

// The matrix that turns by phi about the unit axis n (Rodrigues).
std::vector<double> rotation(double phi, const double n[3])
{
    // Nine entries row by row, so entry 3*i + j is row i, column j. The formula holds for a unit n
    // only. For a quarter turn about z, c = 0, s = 1 and v = 1 give 0 -1 0 / 1 0 0 / 0 0 1, which
    // takes x to y.
    const double c = std::cos(phi), s = std::sin(phi), v = 1 - c;
    return {c + n[0] * n[0] * v,        n[0] * n[1] * v - n[2] * s, n[0] * n[2] * v + n[1] * s,
            n[1] * n[0] * v + n[2] * s, c + n[1] * n[1] * v,        n[1] * n[2] * v - n[0] * s,
            n[2] * n[0] * v - n[1] * s, n[2] * n[1] * v + n[0] * s, c + n[2] * n[2] * v};
}

// Steps that lie wholly in [t0, t1].
std::vector<Index> stepsIn(const PlayedSequence& p, double t0, double t1)
{
    // Each start is the sum of the lengths before it, and the 1e-12 s slack absorbs the rounding
    // of that sum, which could otherwise drop a step at the window's edge. A step straddling an
    // edge is left out. On 1 us steps, the window from 150 us to 250 us gives steps 150 to 249.
    std::vector<Index> k;
    double start = 0;
    for (Index j = 0; j < p.N; ++j) {
        // A uniform grid leaves steps empty and has its one length in dt; otherwise each step has
        // its own length.
        const double length = p.steps.empty() ? p.dt : p.steps[j];
        if (start >= t0 - 1e-12 && start + length <= t1 + 1e-12)
            k.push_back(j);
        start += length;
    }
    return k;
}

TEST(PulseqExtensions, RotatedGradientsAreTheRotationTimesTheWrittenOnes)
{
    const corpus::Radial d;
    const double z[3] = {0, 0, 1};
    // The four passes pair both grids with both minor versions: passes 0 and 1 are minor 5, 2 and
    // 3 minor 4, and the odd ones use the events grid.
    for (int layout = 0; layout < 4; ++layout) {
        const bool events = layout % 2 == 1;
        const int minor = layout < 2 ? 5 : 4;
        const PlayedSequence turned = play(corpus::radial(d, true, minor), events);
        const PlayedSequence logical = play(corpus::radial(d, false, minor), events);
        ASSERT_EQ(turned.N, logical.N);
        double top = 0;
        // The peak of the unturned x gradient scales the tolerance below, making it relative to
        // the size of the values compared.
        for (double g : logical.Gx)
            top = std::fmax(top, std::fabs(g));
        for (int b = 0; b <= d.spokes; ++b) {
            // Readout b: block 2b+2 (the tilted block last).
            const Index block = b < d.spokes ? 2 * b + 1 : 2 * d.spokes;
            // A spoke turns about z by its own angle; the pass with b equal to d.spokes takes the
            // tilted block's angle and axis.
            const std::vector<double> R =
                b < d.spokes ? rotation(d.angle(b), z) : rotation(d.tiltAngle, d.tiltAxis);
            // The file's last block has no following start, so 1e9 s serves as its end and the
            // window takes every remaining step.
            const std::vector<Index> steps =
                stepsIn(turned, turned.blockStart[block],
                        block + 1 < turned.blockStart.size() ? turned.blockStart[block + 1] : 1e9);
            // With no steps found, the loop below would pass without comparing anything.
            ASSERT_FALSE(steps.empty());
            for (Index k : steps) {
                // Both files share one grid, so step k is the same moment in each, and row i of R
                // times the logical vector must give the turned component i.
                const double g[3] = {logical.Gx[k], logical.Gy[k], logical.Gz[k]};
                const double got[3] = {turned.Gx[k], turned.Gy[k], turned.Gz[k]};
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(got[i], R[3 * i] * g[0] + R[3 * i + 1] * g[1] + R[3 * i + 2] * g[2],
                                1e-12 * top)
                        << "readout " << b << " step " << k << " axis " << i << " layout " << layout;
            }
        }
        // The last sample of each spoke: k along R*x, as long as unturned.
        for (int s = 0; s < d.spokes; ++s) {
            // A spoke has 32 samples and k holds x, y, z for each, so spoke 2 ends at sample 95,
            // whose k starts at entry 285.
            const std::size_t j = 32 * s + 31;
            const double* k = &turned.adc.k[3 * j];
            // The unturned readout runs along x, so its x component alone gives the length that
            // the turned k must keep.
            const double length = std::fabs(logical.adc.k[3 * j]);
            ASSERT_GT(length, 0);
            EXPECT_NEAR(k[0] / length, std::cos(d.angle(s)), 1e-12);
            EXPECT_NEAR(k[1] / length, std::sin(d.angle(s)), 1e-12);
            EXPECT_NEAR(k[2] / length, 0, 1e-12);
            EXPECT_NEAR(std::hypot(k[0], k[1], k[2]), length, 1e-12 * length);
        }
        // RF and ADC are not turned.
        EXPECT_EQ(turned.RFamp, logical.RFamp);
        EXPECT_EQ(turned.adc.t, logical.adc.t);
    }
}

TEST(PulseqExtensions, LabelsAtEverySampleFollowTheLoopsThatWroteThem)
{
    const corpus::Epi d;
    for (int minor : {4, 5}) {
        const std::string text = corpus::epi(d, minor);
        const SequenceFile file = parseSequence(text, "test.seq");
        PlayOptions o;
        o.dt = 1e-6;
        o.count = file.blocks.size();
        PlayedSequence p = playSequence(file, o);
        const NamedFields info = infoRecord(file, p, NAN);
        const NamedFields adc = adcRecord(p);
        // The labels are taken by position, as the last field of the ADC record. An unknown name
        // records a failure and returns an empty row, so the comparison that asked for it fails
        // too.
        auto row = [&](const char* name) {
            const NamedFields& labels = adc.fields.back().second.nested.front();
            for (const auto& [field, value] : labels.fields)
                if (field == name)
                    return value.row;
            ADD_FAILURE() << "no label " << name;
            return std::vector<double>();
        };
        // The expected rows grow sample by sample in acquisition order: for each slice the
        // navigators first, then the lines.
        std::vector<double> slc, lin, nav, rev;
        for (int s = 0; s < d.slices; ++s) {
            for (int n = 0; n < d.navigators; ++n)
                for (int j = 0; j < d.samples; ++j) {
                    slc.push_back(s);
                    lin.push_back(s == 0 ? 0 : d.lines - 1);  // LIN holds until set again
                    nav.push_back(1);
                    rev.push_back(n % 2);
                }
            for (int l = 0; l < d.lines; ++l)
                for (int j = 0; j < d.samples; ++j) {
                    slc.push_back(s);
                    lin.push_back(l);
                    nav.push_back(0);
                    rev.push_back(l % 2);
                }
        }
        EXPECT_EQ(row("SLC"), slc) << minor;
        EXPECT_EQ(row("LIN"), lin) << minor;
        EXPECT_EQ(row("NAV"), nav) << minor;
        EXPECT_EQ(row("REV"), rev) << minor;
        // AVG stays 0 in this file but still has a value for every sample: the record holds a row
        // for each of the kLabelCount labels, while info names just those the file uses.
        EXPECT_EQ(row("AVG"), std::vector<double>(slc.size(), 0.0)) << minor;
        const NamedFields& labels = adc.fields.back().second.nested.front();
        ASSERT_EQ(labels.fields.size(), static_cast<std::size_t>(kLabelCount));
        for (const auto& [name, value] : info.fields) {
            if (name == "labels") {
                EXPECT_EQ(value.text, "SLC LIN NAV REV");
            }
        }
    }
    // Blocks of the second slice alone carry what the blocks before set.
    const std::string text = corpus::epi(d, 5);
    // The last term, 2 * lines - 1, fits one block per line with one between neighbours. With 3
    // navigators and 8 lines the sum is 1 + 3 + 1 + 15 = 20, and the selection below runs from
    // block 22 to block 40.
    const int perSlice = 1 + d.navigators + 1 + 2 * d.lines - 1;
    std::vector<double> blocks;
    for (int b = perSlice + 2; b <= 2 * perSlice; ++b)
        blocks.push_back(b);
    const PlayedSequence second = play(text, false, blocks);
    // Block perSlice+2 is slice 2's first navigator: SLC 1, LIN still the
    // last line of slice 1.
    const int lin = 7, slc = 0;
    // labels is indexed by label and then by sample, with SLC at 0 and LIN at 7.
    EXPECT_EQ(second.adc.labels[slc].front(), 1.0);
    EXPECT_EQ(second.adc.labels[lin].front(), d.lines - 1.0);
    // The same value as at the front for another reason: here it is the last line of the second
    // slice itself, not one held over.
    EXPECT_EQ(second.adc.labels[lin].back(), d.lines - 1.0);
}

TEST(PulseqExtensions, EachChannelPlaysTheRfTimesItsShim)
{
    const corpus::Shims d;
    for (bool events : {false, true}) {
        const PlayedSequence shimmed = play(corpus::shims(d), events);
        const PlayedSequence plain = play(corpus::shims(d, false), events);
        // The first channel stays in RFamp and RFphase; channelAmp and channelPhase hold the
        // further ones, so two channels make one entry.
        ASSERT_EQ(shimmed.channelAmp.size(), 1u);
        const std::vector<Index> firstRf = stepsIn(plain, 0, 100e-6);
        // This pulse and the third meet at 250 us. As stepsIn takes whole steps only, no step
        // falls into both windows.
        const std::vector<Index> secondRf = stepsIn(plain, 150e-6, 250e-6);
        const std::vector<Index> thirdRf = stepsIn(plain, 250e-6, 350e-6);
        ASSERT_EQ(firstRf.size(), events ? 100u : 100u);
        // Channels are compared as complex numbers, so phases that differ by a full turn still
        // count as equal.
        auto channel = [&](int c, Index k) {
            return c == 0 ? std::polar(shimmed.RFamp[k], shimmed.RFphase[k])
                          : std::polar(shimmed.channelAmp[0][k], shimmed.channelPhase[0][k]);
        };
        for (int c = 0; c < 2; ++c) {
            // The file's RF times m*exp(i*phi); the reader reverses the
            // file's phase, so the shim's phase enters reversed too.
            for (int j = 0; j < 2; ++j)
                for (Index k : j == 0 ? firstRf : thirdRf) {
                    // The shims belong to the first and third pulses, so j picks the window and
                    // the shim row together.
                    const Complex want = std::polar(plain.RFamp[k], plain.RFphase[k]) *
                                         std::polar(d.mag[j][c], -d.phase[j][c]);
                    EXPECT_NEAR(std::abs(channel(c, k) - want), 0, 1e-12 * d.amp);
                }
            // No shim: the RF as written, on every channel.
            for (Index k : secondRf)
                EXPECT_NEAR(std::abs(channel(c, k) - std::polar(plain.RFamp[k], plain.RFphase[k])),
                            0, 1e-12 * d.amp);
        }
        EXPECT_EQ(shimmed.Gz, plain.Gz);
    }
}

TEST(PulseqExtensions, TriggersAndSoftDelaysAreReportedAndChangeNothing)
{
    for (int minor : {4, 5}) {
        const std::string text = corpus::timing(minor);
        const SequenceFile file = parseSequence(text, "test.seq");
        // An extension the parser had passed over would be listed here.
        EXPECT_TRUE(file.ignored.empty());
        const PlayedSequence with = play(text);
        const PlayedSequence without = play(corpus::timing(minor, false));
        EXPECT_EQ(with.RFamp, without.RFamp);
        EXPECT_EQ(with.RFphase, without.RFphase);
        EXPECT_EQ(with.adc.t, without.adc.t);
        EXPECT_EQ(with.adc.k, without.adc.k);
        EXPECT_EQ(with.triggers.block, (std::vector<double>{1, 4}));
        EXPECT_EQ(with.triggers.type, (std::vector<double>{2, 1}));
        EXPECT_EQ(with.triggers.channel, (std::vector<double>{3, 2}));
        // Times are written in microseconds and reported in seconds. The expected values are
        // spelled as the same product, since the comparison is exact and 10 * 1e-6 need not equal
        // 1e-5 to the last bit.
        EXPECT_EQ(with.triggers.delay, (std::vector<double>{10 * 1e-6, 0}));
        EXPECT_EQ(with.triggers.duration, (std::vector<double>{20 * 1e-6, 100 * 1e-6}));
        EXPECT_EQ(with.softDelays.block, (std::vector<double>{2, 4}));
        EXPECT_EQ(with.softDelays.num, (std::vector<double>{1, 2}));
        // A negative offset keeps its sign: -300 us becomes -300 * 1e-6 s.
        EXPECT_EQ(with.softDelays.offset, (std::vector<double>{0, -300 * 1e-6}));
        EXPECT_EQ(with.softDelays.factor, (std::vector<double>{1, 0.5}));
        // The hints of all soft delays are joined by spaces into one text, in the order of the
        // rows above.
        EXPECT_EQ(with.softDelays.hint, "TE TR");
    }
}

// Through the host: no warning, and info's rows as the player gave them.
TEST(PulseqExtensions, TriggersAndSoftDelaysReadWithoutAWarning)
{
    const fixtures::ScratchFile file("pulseq_timing_", corpus::timing(5));
    const standin::Array path = standin::text(file.path());
    // Three results are requested because info is the third, at index 2.
    const standin::CallResult read = standin::call(mexFunction_ReadPulseq, 3, {path.get()});
    ASSERT_TRUE(read.ok()) << read.message;
    EXPECT_TRUE(read.printed.empty()) << read.printed;
    const mxArray* info = read.results[2];
    const mxArray* triggers = mxGetField(info, 0, "triggers");
    EXPECT_EQ(standin::realValues(mxGetField(triggers, 0, "channel")),
              (std::vector<double>{3, 2}));
    const mxArray* delays = mxGetField(info, 0, "softDelays");
    char hint[16];
    mxGetString(mxGetField(delays, 0, "hint"), hint, sizeof hint);
    EXPECT_STREQ(hint, "TE TR");
}

std::string edit(std::string text, const std::string& from, const std::string& to)
{
    // Only the first match is replaced. A missing fragment is recorded as a failure and the text
    // returned unchanged, since replace would throw at npos.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The line of `text` that holds `fragment` in its extension tables,
// counted from 1.
long lineOf(const std::string& text, const std::string& fragment)
{
    // The search begins at the extension tables because short number rows can also occur in
    // earlier sections. The line is 1 plus the newlines before the match.
    const std::size_t at = text.find(fragment, text.find("[EXTENSIONS]"));
    long line = 1;
    for (std::size_t j = 0; j < at && j < text.size(); ++j)
        line += text[j] == '\n';
    return line;
}

TEST(PulseqExtensions, BrokenExtensionTablesAreRefusedNamingTheRow)
{
    const corpus::Radial d;
    const std::string radial = corpus::radial(d);
    // The edits put a newline before this row to anchor it to the start of a line; otherwise it
    // could match the tail of a longer number.
    const std::string quarterTurn = "1 1 0 0 0\n";  // the first spoke's row: phi = 0
    const std::string epi = corpus::epi(corpus::Epi(), 5);
    struct Case {
        const char* reason;
        std::string text;
        std::string row;  // the fragment of the row the message must name
        const char* message;
    };
    // The quaternion 0.7 0 0 0.7 has length sqrt(0.98) = 0.98994949, which the message must quote.
    // In the last case the first shim row is cut to one channel, yet the row to be named is the
    // second: with its two channels it is the first to disagree.
    const Case cases[] = {
        {"badValue", edit(radial, "\n" + quarterTurn, "\n1 1 0 0 0.1\n"), "1 1 0 0 0.1",
         "[ROTATIONS] the quaternion"},
        {"badValue", edit(radial, "\n" + quarterTurn, "\n1 0.7 0 0 0.7\n"), "1 0.7 0 0 0.7",
         "length 0.98994949"},
        {"badValue", edit(radial, "\n" + quarterTurn, "\n1 0 0 0 0\n"), "1 0 0 0 0", "length 0,"},
        {"badLine", edit(radial, "\n" + quarterTurn, "\n1 1 0 0\n"), "1 1 0 0\n", "[ROTATIONS]"},
        {"unknownLabel", edit(epi, "0 SLC", "0 SLICE"), "0 SLICE", "'SLICE'"},
        {"badNumber", edit(epi, "0 SLC", "0.5 SLC"), "0.5 SLC", "[LABELSET] value"},
        {"badLine", edit(corpus::shims(corpus::Shims()), "2 0.29999999999999999 -2",
                         "2 0.29999999999999999"),
         "2 0.29999999999999999", "[RF_SHIMS] has"},
        {"badValue", edit(corpus::shims(corpus::Shims()), "2 1 0 0.59999999999999998 1.1000000000000001",
                          "1 1 0"),
         "2 2 0.29999999999999999", "channels"},
    };
    for (const Case& c : cases) {
        try {
            play(c.text);
            ADD_FAILURE() << c.message << ": no error";
        } catch (const SequenceError& e) {
            EXPECT_STREQ(e.reason(), c.reason) << e.what();
            const std::string line = "line " + std::to_string(lineOf(c.text, c.row)) + ":";
            EXPECT_NE(std::string(e.what()).find(line), std::string::npos) << e.what() << " / " << line;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // Written to fewer digits, a unit quaternion is still one.
    EXPECT_NO_THROW(play(edit(radial, "\n" + quarterTurn, "\n1 0.7071 0 0 0.7071\n")));
    // Rounding to six digits gives a length of about 1.0000003, and to four digits, as above,
    // about 0.99999. The accepted band must cover both and still exclude 0.98995.
    EXPECT_NO_THROW(play(edit(radial, "\n" + quarterTurn, "\n1 0.707107 0 0 0.707107\n")));
    EXPECT_NO_THROW(play(edit(radial, "\n" + quarterTurn, "\n1 7.0711e-1 0 0 7.0711e-1\n")));
    // Every honoured extension may be required; an unknown one may not.
    const std::string defs = "RadiofrequencyRasterTime 1e-06\n";
    EXPECT_NO_THROW(play(edit(radial, defs, defs + "RequiredExtensions ROTATIONS LABELSET "
                                                   "LABELINC RF_SHIMS TRIGGERS DELAYS\n")));
    try {
        // ROTATIONS is supported, so the refusal has to come from the second name.
        play(edit(radial, defs, defs + "RequiredExtensions ROTATIONS GRADIENT_WARP\n"));
        ADD_FAILURE() << "a required unknown extension was read";
    } catch (const SequenceError& e) {
        EXPECT_STREQ(e.reason(), "requiredExtension");
    }
}

TEST(PulseqExtensions, ACircularExtensionListIsRefused)
{
    std::string text = corpus::timing(5);
    // The last number of a row is the id of the next row in its list, with 0 as the end. Setting
    // it to 1 makes row 1 follow itself, so a walk without a check would never finish.
    text = edit(text, "\n1 1 1 0\n", "\n1 1 1 1\n");
    try {
        play(text);
        ADD_FAILURE() << "no error";
    } catch (const SequenceError& e) {
        EXPECT_STREQ(e.reason(), "badValue");
        EXPECT_NE(std::string(e.what()).find("circle"), std::string::npos) << e.what();
    }
}

// The shimmed file through the host: a 1 x 2 pulse that SimEnsembleMultiTx
// takes as it stands, equal to two channels built by hand from the design
// (a 500 Hz hard pulse of 100 us, phase 0.25 rad in the file, each block's
// shim; the z trapezoid of the first block at the steps' centres).
TEST(PulseqExtensions, AShimmedFileSimulatesAsAHandBuiltTwoChannelPulse)
{
    const corpus::Shims d;
    const fixtures::ScratchFile file("pulseq_shims_", corpus::shims(d));
    const standin::Array path = standin::text(file.path());
    const standin::CallResult read = standin::call(mexFunction_ReadPulseq, 1, {path.get()});
    ASSERT_TRUE(read.ok()) << read.message;
    const mxArray* pulse = read.results[0];
    ASSERT_EQ(mxGetNumberOfElements(pulse), 2u);

    // 350 steps of 1 us cover the file up to the end of the third pulse, which starts at 250 us
    // and lasts 100 us.
    const std::size_t N = 350;
    std::vector<fixtures::Pulse> hand(2);
    for (int c = 0; c < 2; ++c) {
        fixtures::Pulse& p = hand[c];
        p.tp = N * 1e-6;
        p.RFamp.assign(N, 0.0);
        p.RFphase.assign(N, 0.0);
        p.Gx.assign(N, 0.0);
        p.Gy.assign(N, 0.0);
        p.Gz.assign(N, 0.0);
        for (std::size_t k = 0; k < 100; ++k) {
            // The middle pulse has no shim, so it takes weight 1 and shift 0 on both channels.
            const double weight[3] = {d.mag[0][c], 1.0, d.mag[1][c]};
            const double shift[3] = {d.phase[0][c], 0.0, d.phase[1][c]};
            const std::size_t starts[3] = {0, 150, 250};
            for (int b = 0; b < 3; ++b) {
                p.RFamp[starts[b] + k] = d.amp * weight[b];
                // The reader reverses the file's phase, so the pulse's own 0.25 rad and the shim
                // add up before the sign is turned: a shim of 0.3 rad plays at -0.55 rad.
                p.RFphase[starts[b] + k] = -(0.25 + shift[b]);
            }
        }
        for (std::size_t k = 0; k < 100; ++k) {
            const double t = k + 0.5;  // us
            // The trapezoid rises over 20 us, holds 800 for 60 us and falls over 20 us; step 0 has
            // t = 0.5 and so 800 * 0.5 / 20 = 20. The corners lie on step edges, so the value at a
            // step's centre is also its mean.
            p.Gz[k] = 800 * (t < 20 ? t / 20 : t < 80 ? 1 : (100 - t) / 20);
        }
    }
    std::vector<fixtures::Spin> spins(5);
    for (std::size_t j = 0; j < spins.size(); ++j) {
        spins[j].r = {0, 0, (j - 2.0) * 2e-3};
        // The two channels have different complex sensitivities that vary from spin to spin, so
        // swapped channels or a wrong phase sign would change the result.
        spins[j].B1 = {0.9 + 0.05 * j, 0.4};
        spins[j].B1i = {0.1, -0.7 + 0.1 * j};
        spins[j].cs = 30.0 * j;
    }
    const standin::Array s = fixtures::spinArray(spins);
    const FinalM got = runGateway(mexFunction_SimEnsembleMultiTx, s.get(), pulse);
    // Both pulses run through the same simulator on the same spins, so a difference can come only
    // from the pulses.
    const standin::Array built = fixtures::pulseArray(hand);
    const FinalM want = runGateway(mexFunction_SimEnsembleMultiTx, s.get(), built.get());
    for (std::size_t j = 0; j < spins.size(); ++j)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got.re[j][i], want.re[j][i], 1e-12) << "spin " << j << " axis " << i;
    // The spins were turned at all.
    EXPECT_LT(std::fabs(want.re[0][2]), 0.999);
}

}  // namespace
