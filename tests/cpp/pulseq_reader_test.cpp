// The Pulseq reader on small files, one feature each, against waveforms
// worked out by hand or in closed form: the flip angle of a hard pulse
// (360 deg * amplitude * duration), the area of a trapezoid, polylines
// through a gradient's points; and one file against another that must play
// the same (compressed and uncompressed shapes, the 1.4 and 1.5 layouts, a
// time-shaped trapezoid and a [TRAP]).

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pulseq_files.h"
#include "scratch_file.h"
#include "sequence/read_sequence.h"
#include "sequence/sequence_error.h"
#include "sequence/sequence_play.h"
#include "sequence/shape_decode.h"

namespace {

using namespace bloch::pulseq;
namespace files = pulseq_files;

constexpr double kTwoPi = 6.283185307179586;
constexpr double us = 1e-6;

PlayedSequence play(const std::string& text, double dt = 1 * us, std::vector<double> blocks = {},
                    double MHz = NAN)
{
    const SequenceFile file = parseSequence(text, "test.seq");
    PlayOptions o;
    o.dt = dt;
    o.frequencyMHz = MHz;
    if (blocks.empty())
        o.count = file.blocks.size();
    else
        selectBlocks(file, blocks, o);
    return playSequence(file, o);
}

// The value at t of the polyline through `points` (t in us), 0 outside.
double polyline(const std::vector<std::pair<double, double>>& points, double t)
{
    for (std::size_t j = 1; j < points.size(); ++j) {
        const auto [t0, v0] = points[j - 1];
        const auto [t1, v1] = points[j];
        if (t >= t0 && t < t1)
            return v0 + (v1 - v0) * (t - t0) / (t1 - t0);
    }
    return 0.0;
}

// The exact integral of a polyline, by its trapezoids (Hz/m * s).
double polylineArea(const std::vector<std::pair<double, double>>& points)
{
    double a = 0;
    for (std::size_t j = 1; j < points.size(); ++j)
        a += 0.5 * (points[j].second + points[j - 1].second) * (points[j].first - points[j - 1].first);
    return a * us;
}

double sum(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

// Step k's centre (us) is k + 1/2 on the 1 us grid: a polyline sampled there
// from `start` us on, against a gradient row.
void expectPolyline(const std::vector<double>& row, const std::vector<std::pair<double, double>>& points,
                    double start)
{
    for (std::size_t k = 0; k < row.size(); ++k)
        EXPECT_NEAR(row[k], polyline(points, k + 0.5 - start), 1e-9) << "step " << k;
}

TEST(PulseqReader, HardPulseFlipsByItsAreaAndDelayIsOff)
{
    const PlayedSequence p = play(files::hardPulse());
    ASSERT_EQ(p.RFamp.size(), 150u);
    EXPECT_DOUBLE_EQ(p.tp, 150 * us);
    for (std::size_t k = 0; k < 150; ++k) {
        EXPECT_EQ(p.RFamp[k], k < 100 ? 2500.0 : 0.0) << k;
        EXPECT_EQ(p.RFphase[k], 0.0);
        EXPECT_EQ(p.Gx[k] + p.Gy[k] + p.Gz[k], 0.0);
    }
    // 360 deg * 2500 Hz * 100 us = 90 deg
    EXPECT_NEAR(360 * sum(p.RFamp) * p.dt, 90.0, 1e-9);
    // The same on a 2 us step: half as many samples, the same flip.
    const PlayedSequence coarse = play(files::hardPulse(), 2 * us);
    ASSERT_EQ(coarse.RFamp.size(), 75u);
    EXPECT_NEAR(360 * sum(coarse.RFamp) * coarse.dt, 90.0, 1e-9);
}

TEST(PulseqReader, SincWithPhaseShapeAndFrequencyOffset)
{
    const PlayedSequence p = play(files::sincPulse());
    ASSERT_EQ(p.RFamp.size(), 70u);
    const std::vector<double> mag = files::sincMagnitude(), ph = files::sincPhase();
    for (std::size_t k = 0; k < 70; ++k) {
        const int j = static_cast<int>(k) - 20;  // 20 us delay
        if (j < 0 || j >= 40) {
            EXPECT_EQ(p.RFamp[k], 0.0) << k;
            continue;
        }
        // The file's RF is amp * mag * exp(i (2 pi phase + phase0 + 2 pi
        // freq t)), t the sample's centre from the event's start; played
        // as its complex conjugate, in the toolbox's sense of rotation.
        const double t = (j + 0.5) * us;
        const double angle = kTwoPi * ph[j] + 0.3 + kTwoPi * 2000 * t;
        const double re = 400 * mag[j] * std::cos(angle), im = -400 * mag[j] * std::sin(angle);
        EXPECT_NEAR(p.RFamp[k] * std::cos(p.RFphase[k]), re, 1e-9) << k;
        EXPECT_NEAR(p.RFamp[k] * std::sin(p.RFphase[k]), im, 1e-9) << k;
        EXPECT_GE(p.RFamp[k], 0.0);
    }
    ASSERT_EQ(p.rf.center.size(), 1u);
    EXPECT_NEAR(p.rf.center[0], 60 * us, 1e-15);  // delay + centre
    EXPECT_EQ(p.rf.use, "e");
}

TEST(PulseqReader, TrapezoidsAfterADelayHaveTheirArea)
{
    const PlayedSequence p = play(files::trapezoids());
    ASSERT_EQ(p.Gx.size(), 130u);
    // Block 2 starts at 30 us; x 10 us later.
    expectPolyline(p.Gx, {{0, 0}, {20, 1000}, {60, 1000}, {80, 0}}, 40);
    expectPolyline(p.Gz, {{0, 0}, {10, -500}, {20, 0}}, 30);
    // amp * (rise/2 + flat + fall/2): the midpoint sum is exact for a
    // polyline whose corners lie on step edges.
    EXPECT_NEAR(sum(p.Gx) * p.dt, 1000 * (10 + 40 + 10) * us, 1e-15);
    EXPECT_NEAR(sum(p.Gz) * p.dt, -500 * 10 * us, 1e-15);
    for (std::size_t k = 0; k < 130; ++k)
        EXPECT_EQ(p.Gy[k] + p.RFamp[k], 0.0);
}

TEST(PulseqReader, ArbitraryGradientOnDefaultAndHalfRaster)
{
    // Samples at the 10 us cells' centres, 5, 15, 25, 35 us; edges 0 and 500.
    const std::vector<std::pair<double, double>> v15{
        {0, 0}, {5, 500}, {15, 1000}, {25, 2000}, {35, 1000}, {40, 500}};
    const PlayedSequence p = play(files::arbitraryGradient());
    expectPolyline(p.Gz, v15, 10);
    EXPECT_NEAR(sum(p.Gz) * p.dt, polylineArea(v15), 1e-15);
    EXPECT_NEAR(polylineArea(v15), 42500 * us, 1e-15);  // worked by hand

    // 1.4 gives no edges: the end samples hold over the half cells.
    const PlayedSequence h = play(files::arbitraryGradient14());
    expectPolyline(h.Gz, {{0, 500}, {5, 500}, {15, 1000}, {25, 2000}, {35, 1000}, {40, 1000}}, 10);

    // Oversampled: every 5 us from 5 to 35 us, edges 0.
    const std::vector<std::pair<double, double>> over{
        {0, 0}, {5, 500}, {10, 1000}, {30, 1000}, {35, 500}, {40, 0}};
    const PlayedSequence o = play(files::oversampledGradient());
    ASSERT_EQ(o.Gy.size(), 40u);
    expectPolyline(o.Gy, over, 0);
    EXPECT_NEAR(sum(o.Gy) * o.dt, 30000 * us, 1e-15);
}

TEST(PulseqReader, TimeShapesPlayAsTheirTrapezoidAndHardPulse)
{
    const PlayedSequence p = play(files::extendedTrapezoid());
    ASSERT_EQ(p.Gx.size(), 100u);
    expectPolyline(p.Gx, {{0, 0}, {20, 800}, {50, 800}, {70, 0}}, 0);
    for (std::size_t k = 0; k < 100; ++k) {
        EXPECT_NEAR(p.Gx[k], p.Gy[k], 1e-9) << k;  // time shape against [TRAP]
        EXPECT_NEAR(p.RFamp[k], 2500.0, 1e-9) << k;
    }
    const PlayedSequence hard = play(files::hardPulse());
    EXPECT_NEAR(sum(p.RFamp), sum(hard.RFamp), 1e-6);
    EXPECT_NEAR(p.rf.center[0], 50 * us, 1e-15);
}

TEST(PulseqReader, AdcSamplesFallInTheirSteps)
{
    const PlayedSequence p = play(files::adcEvents());
    ASSERT_EQ(p.adc.t.size(), 16u);
    for (std::size_t k = 0; k < 16; ++k) {
        // block 2 at 100 us, delay 20 us, dwell 2 us: on step starts
        const double t = (120 + (k + 0.5) * 2) * us;
        EXPECT_NEAR(p.adc.t[k], t, 1e-15);
        EXPECT_EQ(p.adc.step[k], 122.0 + 2 * k);
        EXPECT_EQ(p.adc.block[k], 2.0);
        EXPECT_EQ(p.adc.freq[k], 150.0);
        EXPECT_EQ(p.adc.phase[k], 0.5);
    }
    // On a 4 us step a sample falls inside its step: (step-1)*dt <= t < step*dt.
    const PlayedSequence c = play(files::adcEvents(), 4 * us);
    for (std::size_t k = 0; k < 16; ++k) {
        EXPECT_LE((c.adc.step[k] - 1) * c.dt, c.adc.t[k]);
        EXPECT_GT(c.adc.step[k] * c.dt, c.adc.t[k]);
    }
}

TEST(PulseqReader, AStepLongerThanTheBlocksIsRefusedAndEveryShorterOneHoldsTheSamples)
{
    // The blocks last 160 us. A step of their length or less gives N >= 1
    // steps, every sample in one of them; a longer one is refused.
    for (const double dt : {160 * us, 100 * us, 7 * us}) {
        const PlayedSequence p = play(files::adcEvents(), dt);
        const double N = static_cast<double>(p.RFamp.size());
        EXPECT_EQ(N, std::round(160 * us / dt)) << dt;
        for (const double step : p.adc.step) {
            EXPECT_GE(step, 1.0) << dt;
            EXPECT_LE(step, N) << dt;
        }
    }
    for (const double dt : {161 * us, 320 * us, 1.0, 1e154}) {
        try {
            play(files::adcEvents(), dt);
            ADD_FAILURE() << dt << ": no error";
        } catch (const SequenceError& e) {
            EXPECT_STREQ(e.reason(), "outOfRange") << e.what();
            EXPECT_NE(std::string(e.what()).find("is longer than the chosen blocks, which last "
                                                 "0.00016 s"),
                      std::string::npos)
                << e.what();
        }
    }
    // The first block alone lasts 100 us: the step is held against the
    // blocks chosen.
    EXPECT_THROW(play(files::adcEvents(), 120 * us, {1}), SequenceError);
    EXPECT_EQ(play(files::adcEvents(), 100 * us, {1}).RFamp.size(), 1u);
}

TEST(PulseqReader, AdcPpmOffsetsApplyOnlyWithAFrequency)
{
    const std::vector<double> shape{0, 0.125, 0.25, 0.375};
    const PlayedSequence reported = play(files::adcEvents15());
    const PlayedSequence applied = play(files::adcEvents15(), 1 * us, {}, 123.2);
    ASSERT_EQ(reported.adc.t.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(reported.adc.t[k], (k + 0.5) * 2.5 * us, 1e-15);
        EXPECT_EQ(reported.adc.freq[k], 150.0);
        EXPECT_NEAR(reported.adc.phase[k], 0.5 + kTwoPi * shape[k], 1e-15);
        EXPECT_NEAR(applied.adc.freq[k], 150.0 + 2 * 123.2, 1e-12);
        EXPECT_NEAR(applied.adc.phase[k], 0.5 + 0.01 * 123.2 + kTwoPi * shape[k], 1e-12);
    }
    EXPECT_EQ(reported.adcEvents.freqPpm, std::vector<double>{2.0});
    EXPECT_EQ(reported.adcEvents.phasePpm, std::vector<double>{0.01});
}

TEST(PulseqReader, CompressedAndUncompressedShapesPlayAlike)
{
    const PlayedSequence c = play(files::rampedPulse(true));
    const PlayedSequence u = play(files::rampedPulse(false));
    EXPECT_EQ(c.RFamp, u.RFamp);
    const std::vector<double> ramp{0, 0.25, 0.5, 0.75, 1, 1, 1, 1, 0.75, 0.5, 0.25, 0};
    for (std::size_t j = 0; j < 12; ++j)
        EXPECT_EQ(c.RFamp[4 + j], 1000 * ramp[j]);
}

TEST(PulseqReader, ShapeDecoding)
{
    // The examples of the format's description, and malformed runs.
    struct Case {
        std::vector<double> stored;
        std::size_t n;
        ShapeDecode result;
        std::vector<double> shape;
    };
    const std::vector<double> plateau{0, 0.1, 0.25, 0.5, 1, 1, 1, 1, 1, 1, 1, 0.75, 0.5, 0.25, 0};
    const Case cases[] = {
        {{0, 0, 98}, 100, ShapeDecode::Ok, std::vector<double>(100, 0.0)},
        {{1, 0, 0, 97}, 100, ShapeDecode::Ok, std::vector<double>(100, 1.0)},
        {{0, 0.1, 0.15, 0.25, 0.5, 0, 0, 4, -0.25, -0.25, 2}, 15, ShapeDecode::Ok, plateau},
        {{3, 1, 4}, 3, ShapeDecode::Ok, {3, 1, 4}},  // as long as declared: uncompressed
        {{1, 0, 0, 97}, 99, ShapeDecode::TooLong, {}},
        {{1, 0, 0, 97}, 101, ShapeDecode::TooShort, {}},
        {{1, 1}, 5, ShapeDecode::BadRun, {}},
        {{1, 1, 2.5}, 6, ShapeDecode::BadRun, {}},
        {{1, 1, -1}, 6, ShapeDecode::BadRun, {}},
        {{0, 0, 1e300}, 6, ShapeDecode::TooLong, {}},
    };
    for (const Case& c : cases) {
        std::vector<double> out;
        EXPECT_EQ(decodeShape(c.stored, c.n, out), c.result) << c.n;
        if (c.result == ShapeDecode::Ok) {
            ASSERT_EQ(out.size(), c.shape.size());
            for (std::size_t k = 0; k < out.size(); ++k)
                EXPECT_NEAR(out[k], c.shape[k], 1e-15);
        }
    }
}

TEST(PulseqReader, Layouts14And15PlayTheSame)
{
    const PlayedSequence a = play(files::layout(4)), b = play(files::layout(5));
    EXPECT_EQ(a.RFamp, b.RFamp);
    EXPECT_EQ(a.RFphase, b.RFphase);
    EXPECT_EQ(a.Gx, b.Gx);
    EXPECT_EQ(a.Gz, b.Gz);
    EXPECT_EQ(a.adc.t, b.adc.t);
    EXPECT_EQ(a.adc.step, b.adc.step);
    EXPECT_EQ(a.adc.phase, b.adc.phase);
    // 1.4 has no centre: the middle of the constant pulse, as 1.5 gives it.
    EXPECT_NEAR(a.rf.center[0], b.rf.center[0], 1e-15);
    EXPECT_EQ(a.rf.use, "u");
    EXPECT_EQ(b.rf.use, "e");
    // The RF: 300 Hz * 0.5 at phase 2 pi * 0.25 + 0.2 + 2 pi 500 t.
    EXPECT_NEAR(a.RFamp[30], 150.0, 1e-12);
    EXPECT_NEAR(std::remainder(a.RFphase[30] + (kTwoPi * 0.25 + 0.2 + kTwoPi * 500 * 0.5 * us),
                               kTwoPi), 0.0, 1e-12);
}

TEST(PulseqReader, ChosenBlocksCountTimeFromTheFirst)
{
    const PlayedSequence p = play(files::layout(5), 1 * us, {2});
    ASSERT_EQ(p.RFamp.size(), 300u);
    EXPECT_EQ(sum(p.RFamp), 0.0);
    ASSERT_EQ(p.adc.t.size(), 32u);
    EXPECT_NEAR(p.adc.t[0], (40 + 2.5) * us, 1e-15);
    EXPECT_EQ(p.blockStart, std::vector<double>{0.0});
    const PlayedSequence whole = play(files::layout(5), 1 * us, {1, 2});
    ASSERT_EQ(whole.blockStart.size(), 2u);
    EXPECT_NEAR(whole.blockStart[1], 200 * us, 1e-18);

    const SequenceFile file = parseSequence(files::layout(5), "test.seq");
    PlayOptions o;
    for (const std::vector<double>& bad :
         {std::vector<double>{}, {3}, {2, 1}, {1.5}, {1, 1}, {-1}})
        EXPECT_THROW(selectBlocks(file, bad, o), SequenceError);
}

std::string edit(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(PulseqReader, BrokenFilesNameReasonFileAndLine)
{
    const std::string hard = files::hardPulse();
    const std::string defs = "RadiofrequencyRasterTime 1e-06\n";
    struct Case {
        const char* reason;
        std::string text;
        const char* fragment;  // in the message, after "file 'test.seq'"
    };
    const Case cases[] = {
        {"missingVersion", edit(hard, "[VERSION]\nmajor 1\nminor 4\n", ""), "no [VERSION]"},
        {"missingVersion", edit(hard, "minor 4\n", ""), "line 2: [VERSION] gives no minor"},
        {"unsupportedVersion", edit(hard, "minor 4", "minor 3"), "version 1.3"},
        {"unsupportedVersion", edit(hard, "major 1", "major 2"), "version 2.4"},
        {"requiredExtension", edit(hard, defs, defs + "RequiredExtensions LABELSET FOO\n"),
         "line 12: the file requires the extension FOO"},
        {"eventTooLong", edit(hard, "1 10 1 0", "1 5 1 0"), "line 16: [BLOCKS] block 1 lasts"},
        {"eventTooLong", edit(hard, "1 2500 1 0 0 0", "1 2500 1 0 0 10"), "RF event 1 (line 20)"},
        {"shapeLength", edit(hard, "97\n", "90\n"), "shape 1 decompresses to fewer samples"},
        {"shapeLength", edit(hard, "num_samples 100\n1\n0\n0\n97\n", "num_samples 2\n1\n0\n0\n"),
         "stores more values"},
        {"undefinedId", edit(hard, "1 10 1 0 0 0 0 0", "1 10 2 0 0 0 0 0"),
         "refers to RF event 2"},
        {"undefinedId", edit(hard, "1 10 1 0 0 0 0 0", "1 10 1 0 0 0 0 3"),
         "extension list entry 3"},
        {"undefinedId", edit(hard, "1 2500 1 0", "1 2500 1 4"), "phase shape 4"},
        {"badNumber", edit(hard, "1 2500 1", "1 2500x 1"), "line 20: [RF] amp is '2500x'"},
        {"badNumber", edit(hard, "1 2500 1", "1 nan 1"), "not a finite number"},
        {"badNumber", edit(hard, "2 5 0", "2 5.5 0"), "duration is '5.5'"},
        {"badNumber", edit(hard, "97\n", "9 7\n"), "sample '9 7'"},
        {"badLine", edit(hard, "1 2500 1 0 0 0 0 0", "1 2500 1 0 0 0 0"), "has 7 values, 8"},
        {"duplicateId", edit(hard, "[RF]\n", "[RF]\n1 10 1 0 0 0 0 0\n"), "defined twice"},
        {"badShape", edit(hard, "1\n0\n0\n97\n", "1\n0\n0\n"), "no whole count"},
        {"missingDefinition", edit(hard, "GradientRasterTime 1e-05\n", ""), "GradientRasterTime"},
        {"badValue", edit(hard, "BlockDurationRaster 1e-05", "BlockDurationRaster -1"),
         "BlockDurationRaster"},
        {"badValue", edit(hard, "1 2500 1 0 0 0", "1 2500 1 0 0 -5"), "delay is -5"},
        {"badValue", edit(hard, "2 5 0 0 0", "0 5 0 0 0"), "IDs start at 1"},
        {"tooLarge", edit(hard, "2 5 0 0 0", "2 9223372036854775800 0 0 0"), "64-bit"},
        {"tooLarge", edit(hard, "2 5 0 0 0", "2 999999999999 0 0 0"), "at most 2147483647 steps"},
        {"tooLarge", edit(hard, "num_samples 100\n1\n0\n0\n97", "num_samples 100000000\n0\n0\n1"),
         "may hold"},
    };
    for (const Case& c : cases) {
        try {
            play(c.text);
            ADD_FAILURE() << c.reason << " / " << c.fragment << ": no error";
        } catch (const SequenceError& e) {
            EXPECT_STREQ(e.reason(), c.reason) << e.what();
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("file 'test.seq'", 0), 0u) << message;
            EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
        }
    }
}

TEST(PulseqReader, UnknownOptionalExtensionsAreListedOnce)
{
    const std::string ext = "[EXTENSIONS]\n1 1 1 2\n2 2 1 0\nextension FOO 1\n1 0.5\n"
                            "extension LABELSET 2\n1 1 LIN\n\n[FOO]\nbar\n\n";
    const std::string text =
        edit(files::hardPulse(), "1 10 1 0 0 0 0 0", "1 10 1 0 0 0 0 1") + ext;
    const SequenceFile file = parseSequence(text, "test.seq");
    EXPECT_EQ(file.ignored, (std::vector<std::string>{"extension FOO", "section [FOO]"}));
    EXPECT_TRUE(parseSequence(files::layout(5), "test.seq").ignored.empty());
}

// The reason of the SequenceError that `read` raises (or its message).
template <class Read>
std::string failure(Read read, bool message = false)
{
    try {
        read();
    } catch (const SequenceError& e) {
        return message ? e.what() : e.reason();
    }
    return "(no error)";
}

TEST(PulseqReader, ReadsTheFileAndNamesItInErrors)
{
    const fixtures::ScratchFile file("pulseq_reader_test", files::layout(5));
    const std::string& path = file.path();
    SequenceRequest request;
    request.path = path;
    const SequenceRecords r = SequenceReading(request).play();
    ASSERT_EQ(r.pulse.fields.size(), 6u);
    EXPECT_EQ(r.pulse.fields[1].first, "RFamp");
    EXPECT_EQ(r.pulse.fields[1].second.row.size(), 500u);
    EXPECT_EQ(r.info.fields[0].second.text, "1.5.0");
    request.limits.fileBytes = 100;
    EXPECT_EQ(failure([&] { SequenceReading{request}; }), "tooLarge");
    request.path = path + ".missing";
    EXPECT_EQ(failure([&] { SequenceReading{request}; }), "cannotOpen");
    EXPECT_NE(failure([&] { SequenceReading{request}; }, true).find(".missing'"), std::string::npos);
}

}  // namespace
