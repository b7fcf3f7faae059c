// ReadPulseq through the stand-in host: the three structs as the help gives
// them, the rows played into the host's arrays equal to the host-free
// player's, and every failure (a broken file, bad options, a missing file)
// identified, with nothing left allocated and the arguments unchanged.

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "harness.h"
#include "pulseq_files.h"
#include "scratch_file.h"
#include "sequence/sequence_play.h"

STANDIN_GATEWAY(ReadPulseq);

namespace {

class ReadPulseqGateway : public ::testing::Test {
protected:
    // The path stays good until the test ends, because files_ keeps the file alive. A deque builds
    // its elements in place and does not move them as it grows, so a second write leaves the first
    // file alone.
    std::string write(const std::string& text)
    {
        return files_.emplace_back("read_pulseq_gateway_", text).path();
    }
    std::deque<fixtures::ScratchFile> files_;  // removed with the fixture
};

// The names come in field order, so comparing the vectors pins the order of the fields as well as
// their set.
std::vector<std::string> fieldNames(const mxArray* s)
{
    std::vector<std::string> names;
    for (int k = 0; k < mxGetNumberOfFields(s); ++k)
        names.push_back(mxGetFieldNameByNumber(s, k));
    return names;
}

// Reads the first struct element and flattens the value in column order. The shape is lost, so a
// row and a column compare equal; where the shape matters, a test asks mxGetM and mxGetN too.
std::vector<double> field(const mxArray* s, const char* name)
{
    return standin::realValues(mxGetField(s, 0, name));
}

TEST_F(ReadPulseqGateway, GivesThePulseAdcAndInfoStructs)
{
    const std::string text = pulseq_files::layout(5);
    const standin::Array file = standin::text(write(text));
    const standin::CallResult out = standin::call(mexFunction_ReadPulseq, 3, {file.get()});
    ASSERT_TRUE(out.ok()) << out.message;
    const mxArray* pulse = out.results[0];
    EXPECT_EQ(fieldNames(pulse),
              (std::vector<std::string>{"tp", "RFamp", "RFphase", "Gx", "Gy", "Gz"}));
    EXPECT_EQ(fieldNames(out.results[1]),
              (std::vector<std::string>{"t", "step", "block", "freq", "phase", "k", "labels"}));
    // Block 2 sets LIN to 1 before its 32 samples; every other label is 0.
    const mxArray* labels = mxGetField(out.results[1], 0, "labels");
    EXPECT_EQ(field(labels, "LIN"), std::vector<double>(32, 1.0));
    EXPECT_EQ(field(labels, "TRID"), std::vector<double>(32, 0.0));
    // Labels the file does not set have their field as well, so the count is that of the known
    // labels.
    EXPECT_EQ(mxGetNumberOfFields(labels), bloch::pulseq::kLabelCount);
    // A file without labels: an empty struct of the same fields.
    const standin::Array plain = standin::text(write(pulseq_files::layout(4)));
    const standin::CallResult none = standin::call(mexFunction_ReadPulseq, 2, {plain.get()});
    ASSERT_TRUE(none.ok()) << none.message;
    const mxArray* noLabels = mxGetField(none.results[1], 0, "labels");
    // With no elements there are no values to read, but the field names can still be asked, and
    // they must match those of the filled struct.
    EXPECT_EQ(mxGetNumberOfElements(noLabels), 0u);
    EXPECT_EQ(fieldNames(noLabels), fieldNames(labels));

    // The rows the gateway played into the host's arrays, against the
    // host-free player's own.
    using namespace bloch::pulseq;
    const SequenceFile parsed = parseSequence(text, "x");
    PlayOptions o;
    // The gateway was called without options, so these must equal its defaults: steps of 1 us over
    // the whole file. Another dt here would give rows of another length.
    o.dt = 1e-6;
    o.count = parsed.blocks.size();
    const PlayedSequence p = playSequence(parsed, o);
    EXPECT_EQ(field(pulse, "RFamp"), p.RFamp);
    EXPECT_EQ(field(pulse, "RFphase"), p.RFphase);
    EXPECT_EQ(field(pulse, "Gx"), p.Gx);
    EXPECT_EQ(field(pulse, "Gz"), p.Gz);
    // On a fixed step tp is one number, the common step length; under 'Events' it becomes a row
    // with one length per step.
    EXPECT_EQ(field(pulse, "tp"), std::vector<double>{p.tp});
    EXPECT_EQ(field(out.results[1], "step"), p.adc.step);

    const mxArray* info = out.results[2];
    char version[16];
    mxGetString(mxGetField(info, 0, "version"), version, sizeof version);
    EXPECT_STREQ(version, "1.5.0");
    EXPECT_EQ(field(mxGetField(info, 0, "definitions"), "FOV"),
              (std::vector<double>{0.256, 0.256, 0.005}));
    EXPECT_TRUE(mxIsEmpty(mxGetField(info, 0, "frequency")));
    // The label extension is known; the one warning is for the samples,
    // 2.5 us into their 1 us steps.
    EXPECT_EQ(out.printed.find("extension"), std::string::npos) << out.printed;
    // 2.5 us is two whole steps and a half, so a sample falls 0.5 us after the start of the step
    // that holds it.
    EXPECT_NE(out.printed.find("ADC samples lie up to 0.5 us after the start of their step"),
              std::string::npos) << out.printed;
}

TEST_F(ReadPulseqGateway, EventsGiveARowTpAndKAsThreeRows)
{
    const std::string text = pulseq_files::layout(5);
    const standin::Array file = standin::text(write(text));
    const standin::Array step = standin::text("Step"), events = standin::text("Events");
    const standin::CallResult out =
        standin::call(mexFunction_ReadPulseq, 2, {file.get(), step.get(), events.get()});
    ASSERT_TRUE(out.ok()) << out.message;
    EXPECT_EQ(out.printed, "");  // every sample on a step's start

    using namespace bloch::pulseq;
    const SequenceFile parsed = parseSequence(text, "x");
    PlayOptions o;
    // The event player chooses its own step lengths, so dt is not set as it is in the fixed-step
    // test; p.steps holds the lengths that tp must repeat.
    o.events = true;
    o.count = parsed.blocks.size();
    const PlayedSequence p = playSequence(parsed, o);
    EXPECT_EQ(field(out.results[0], "tp"), p.steps);
    EXPECT_EQ(field(out.results[0], "Gx"), p.Gx);
    const mxArray* k = mxGetField(out.results[1], 0, "k");
    EXPECT_EQ(mxGetM(k), 3u);
    EXPECT_EQ(mxGetN(k), p.adc.t.size());
    // realValues runs down the columns, so p.adc.k must hold the three components of the first
    // sample, then the three of the second, and so on.
    EXPECT_EQ(standin::realValues(k), p.adc.k);

    // One letter short of 'Events': a near match has to be refused and not taken for the option.
    const standin::Array other = standin::text("event");
    const standin::CallResult bad =
        standin::call(mexFunction_ReadPulseq, 2, {file.get(), step.get(), other.get()});
    EXPECT_EQ(bad.id, "ReadPulseq:badOption") << bad.message;
    EXPECT_EQ(bad.leaked, 0);
}

TEST_F(ReadPulseqGateway, FailuresAreIdentifiedAndLeaveNothing)
{
    const standin::Array good = standin::text(write(pulseq_files::hardPulse()));
    std::string broken = pulseq_files::hardPulse();
    // The third number of a block row is the id of its RF event. Id 2 is not defined in this file,
    // hence undefinedId. Should the row's text change in pulseq_files, find gives npos and replace
    // throws, so the case cannot quietly test an intact file.
    broken.replace(broken.find("1 10 1 0"), 8, "1 10 2 0");
    const standin::Array bad = standin::text(write(broken));
    // The scratch file is real, but the name with the suffix added belongs to no file that was
    // written.
    const standin::Array missing = standin::text(write("") + ".missing");
    const standin::Array step = standin::text("Step"), blocks = standin::text("blocks");
    const standin::Array minus = standin::scalar(-1), seven = standin::scalar(7);
    struct Case {
        std::vector<const mxArray*> args;
        const char* id;
    };
    // The two nargin cases are no argument at all and an option name without its value. A number
    // where an option name belongs is badOption, while a known name with a bad value gets an id
    // that tells what is wrong with the value.
    const Case cases[] = {
        {{bad.get()}, "ReadPulseq:undefinedId"},
        {{missing.get()}, "ReadPulseq:cannotOpen"},
        {{seven.get()}, "ReadPulseq:notChar"},
        {{}, "ReadPulseq:nargin"},
        {{good.get(), step.get()}, "ReadPulseq:nargin"},
        {{good.get(), seven.get(), minus.get()}, "ReadPulseq:badOption"},
        {{good.get(), step.get(), minus.get()}, "ReadPulseq:outOfRange"},
        {{good.get(), blocks.get(), seven.get()}, "ReadPulseq:badBlocks"},
        {{good.get(), blocks.get(), step.get()}, "ReadPulseq:notDouble"},
    };
    for (const Case& c : cases) {
        const standin::CallResult out = standin::call(mexFunction_ReadPulseq, 3, c.args);
        EXPECT_TRUE(out.failed) << c.id;
        EXPECT_EQ(out.id, c.id) << out.message;
        EXPECT_EQ(out.leaked, 0) << c.id;
        EXPECT_FALSE(out.argsModified) << c.id;
    }
    // The same options well given: block 2 alone, on 2 us steps.
    const standin::Array two = standin::scalar(2), dt = standin::scalar(2e-6);
    const standin::CallResult fine = standin::call(
        mexFunction_ReadPulseq, 1, {good.get(), blocks.get(), two.get(), step.get(), dt.get()});
    ASSERT_TRUE(fine.ok()) << fine.message;
    // Block 2 lasts 50 us and plays no RF, so steps of 2 us give 50 / 2 = 25 zeros.
    EXPECT_EQ(field(fine.results[0], "RFamp"), std::vector<double>(25, 0.0));
}

TEST_F(ReadPulseqGateway, UnknownExtensionsWarnOnce)
{
    std::string text = pulseq_files::hardPulse();
    // The last number of the block row now points at entry 1 of the extension list added below.
    // That entry has type 1, which the next line declares as FOO, so the block really uses an
    // extension the reader does not know.
    text.replace(text.find("1 10 1 0 0 0 0 0"), 16, "1 10 1 0 0 0 0 1");
    text += "[EXTENSIONS]\n1 1 1 0\nextension FOO 1\n1 0.5\n\n";
    const standin::Array file = standin::text(write(text));
    const standin::CallResult out = standin::call(mexFunction_ReadPulseq, 1, {file.get()});
    ASSERT_TRUE(out.ok()) << out.message;
    EXPECT_NE(out.printed.find("extension FOO"), std::string::npos) << out.printed;
    // The first and the last match lie at the same place, so the word is not printed a second
    // time.
    EXPECT_EQ(out.printed.find("skipped"), out.printed.rfind("skipped"));
    // It cannot know whether the spins would see it.
    EXPECT_EQ(out.printed.find("not use"), std::string::npos) << out.printed;
}

TEST_F(ReadPulseqGateway, AFileNameHoldingNulIsRefused)
{
    // The name up to the NUL is a file that reads well.
    const std::string path = write(pulseq_files::hardPulse());
    // The NUL is added as a string of length 1, because a literal "\0" would be read as a C string
    // and add nothing. The position in the message counts from 1: after a path of 20 characters it
    // is 21.
    const standin::Array cut = standin::text(path + std::string(1, '\0') + "anything");
    const standin::CallResult out = standin::call(mexFunction_ReadPulseq, 1, {cut.get()});
    fixtures::expectRejected(out, "ReadPulseq:badValue");
    EXPECT_NE(out.message.find("argument 1 (file) holds char(0) at position " +
                               std::to_string(path.size() + 1)),
              std::string::npos)
        << out.message;
}

TEST_F(ReadPulseqGateway, WhatAFileAsksForIsHeldAgainstMaxMemory)
{
    const standin::Array bound = standin::text("MaxMemory");
    const standin::Array eightGB = standin::scalar(8e9);
    for (const std::string& text : {pulseq_files::picosecondRaster(), pulseq_files::longBlock(),
                                    pulseq_files::longAdc()}) {
        const standin::Array file = standin::text(write(text));
        const standin::CallResult out =
            standin::call(mexFunction_ReadPulseq, 3, {file.get(), bound.get(), eightGB.get()});
        fixtures::expectRejected(out, "ReadPulseq:tooLarge");
        EXPECT_NE(out.message.find("GB of memory, more than the 8 GB"), std::string::npos)
            << out.message;
    }
    // The hard pulse's 150 steps and its shape of 100 samples need 12800
    // bytes at their peak.
    const standin::Array file = standin::text(write(pulseq_files::hardPulse()));
    // One byte under the need is refused and the exact need is accepted, so the bound is
    // inclusive. A change in what the reader or player allocates moves both numbers.
    const standin::Array less = standin::scalar(12799), enough = standin::scalar(12800);
    fixtures::expectRejected(
        standin::call(mexFunction_ReadPulseq, 1, {file.get(), bound.get(), less.get()}),
        "ReadPulseq:tooLarge");
    const standin::CallResult fits =
        standin::call(mexFunction_ReadPulseq, 1, {file.get(), bound.get(), enough.get()});
    EXPECT_TRUE(fits.ok()) << fits.message;
    const standin::Array minus = standin::scalar(-1);
    fixtures::expectRejected(
        standin::call(mexFunction_ReadPulseq, 1, {file.get(), bound.get(), minus.get()}),
        "ReadPulseq:outOfRange");
}

TEST_F(ReadPulseqGateway, AnInterruptStopsTheReadAndReleasesEverything)
{
    // 3e6 steps of 1 us: the rows are played in runs, the check asked
    // between them.
    std::string text = pulseq_files::header(4) + "[BLOCKS]\n1 300000 1 0 0 1 0 0\n\n"
                       "[RF]\n1 100 1 0 0 0 0 0\n\n[TRAP]\n1 1000 10 30 10 0\n\n"
                       "[SHAPES]\n" + pulseq_files::shape(1, 100, "1\n0\n0\n97\n");
    // The block's 300000 units of 10 us make 3 s. The packed shape 1, 0, 0, 97 stands for a 1 and
    // then 2 + 97 = 99 zeros, which are differences; summed up they give 100 samples of 1.
    const standin::Array file = standin::text(write(text));
    // The interrupt strikes at different polls, so the call is left at different stages and has to
    // release what it holds at that moment.
    for (long polls : {0L, 1L, 3L}) {
        SCOPED_TRACE(polls);
        standin::interruptAfterPolls(polls);
        fixtures::expectRejected(standin::call(mexFunction_ReadPulseq, 3, {file.get()}),
                                 "standin:interrupted");
        EXPECT_EQ(standin::interruptPolls(), 0);  // the host's handling cleared it
    }
    standin::setInterruptPending(false);
    const standin::CallResult out = standin::call(mexFunction_ReadPulseq, 3, {file.get()});
    ASSERT_TRUE(out.ok()) << out.message;
    EXPECT_EQ(mxGetN(mxGetField(out.results[0], 0, "RFamp")), 3000000u);
    // A full read polls at least five times, so the largest count above, 3, still falls inside the
    // read.
    EXPECT_GE(standin::interruptPolls(), 5);
}

}  // namespace
