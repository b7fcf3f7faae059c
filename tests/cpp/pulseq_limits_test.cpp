// What a read may hold and where it may stop: a file of a few hundred bytes
// that asks for more memory than the read may take is refused before
// anything of that size is allocated, its message naming the size; a
// regular file is sized by the system before a byte of it is read, a device
// is read up to the bound; and every stage of a read (reading, splitting
// into lines, parsing, decoding a shape, playing) asks its stop check.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "counting_stop.h"
#include "pulseq_files.h"
#include "scratch_file.h"
#include "sequence/machine_memory.h"
#include "sequence/read_sequence.h"
#include "sequence/read_text_file.h"
#include "sequence/sequence_error.h"
#include "sequence/sequence_play.h"
#include "sequence/sequence_text.h"
#include "sequence/shape_decode.h"

namespace {

using namespace bloch::pulseq;
using fixtures::CountingStop;
namespace files = pulseq_files;

// The SequenceError that `read` raises, as "reason: message".
template <class Read>
std::string failure(Read read)
{
    try {
        read();
    } catch (const SequenceError& e) {
        return std::string(e.reason()) + ": " + e.what();
    }
    return "(no error)";
}

SequenceRequest within(double bytes)
{
    SequenceRequest request;
    request.limits.memoryBytes = static_cast<std::uint64_t>(bytes);
    return request;
}

TEST(PulseqLimits, SmallFilesAskingForMoreThanTheMemoryAreRefusedNamingTheSize)
{
    struct Case {
        std::string text;
        const char* fragment;
    };
    // Each would otherwise allocate tens of gigabytes (rows of 8 bytes a
    // step or sample, five a step and eight a sample, k's three among them,
    // twice over as results and their copy).
    const Case cases[] = {
        {files::picosecondRaster(), "2000000000 steps and 0 ADC samples need 160 GB of memory"},
        {files::longBlock(), "671088640 steps and 0 ADC samples need 53.7 GB"},
        {files::longAdc(), "26843550 steps and 268435455 ADC samples need 36.5 GB"},
        {files::header(4) + "[SHAPES]\n" + files::shape(1, 50000000, "1\n1\n49999998"),
         "line 16: [SHAPES] the file's text and its shapes, decoded, need 400 MB"},
    };
    for (const Case& c : cases) {
        const std::string e = failure([&] { SequenceReading(c.text, "small.seq", within(8e7)); });
        EXPECT_EQ(e.rfind("tooLarge: file 'small.seq'", 0), 0u) << e;
        EXPECT_NE(e.find(c.fragment), std::string::npos) << e;
        EXPECT_NE(e.find("more than the 80 MB this read may hold"), std::string::npos) << e;
        EXPECT_NE(e.find("'MaxMemory'"), std::string::npos) << e;
    }
    // The file's own text and lines count as well.
    const std::string text = files::hardPulse() + std::string(100000, '\n');
    const std::string e = failure([&] { SequenceReading(text, "x", within(1e6)); });
    EXPECT_NE(e.find("the file's text and its lines need 2.5 MB"), std::string::npos) << e;
}

TEST(PulseqLimits, TheBoundHoldsTheStepsAdcSamplesAndShapesAtTheirPeak)
{
    // 150 steps of 1 us, 32 ADC samples, one shape of 100 samples: 150 * 80
    // + 32 * 128 + 100 * 8 bytes. The text, read and parsed first, is
    // released before the rows are made.
    const std::string text =
        files::header(4) + "[BLOCKS]\n1 10 1 0 0 0 0 0\n2 5 0 0 0 0 1 0\n\n"
                           "[RF]\n1 2500 1 0 0 0 0 0\n\n[ADC]\n1 32 1000 0 0 0\n\n"
                           "[SHAPES]\n" + files::shape(1, 100, "1\n0\n0\n97\n");
    const double peak = 150 * 80 + 32 * 128 + 100 * 8;
    ASSERT_GT(peak, text.size() * 1.0 + lineCount(text) * sizeof(Line));
    EXPECT_EQ(failure([&] { SequenceReading(text, "x", within(peak - 1)); }).substr(0, 8),
              "tooLarge");
    const SequenceReading fits(text, "x", within(peak));
    EXPECT_EQ(fits.steps(), 150u);
    EXPECT_EQ(fits.play().adc.fields[0].second.row.size(), 32u);
}

// What the process maps, from the system's own account (pages).
std::uint64_t mappedBytes()
{
    unsigned long long pages = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr || std::fscanf(f, "%llu", &pages) != 1)
        pages = 0;
    if (f != nullptr)
        std::fclose(f);
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

TEST(PulseqLimits, AnAddressSpaceLimitBoundsTheMemoryLeftBesideWhatIsMapped)
{
    const std::uint64_t free = processMemoryBytes();
    EXPECT_GT(free, std::uint64_t(1) << 24);  // a machine that runs these tests has 16 MB free
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    const std::uint64_t room = std::uint64_t(256) << 20;
    struct rlimit tight = old;
    tight.rlim_cur = mappedBytes() + room;
    if (old.rlim_cur != RLIM_INFINITY && tight.rlim_cur > old.rlim_cur)
        GTEST_SKIP() << "the address space is limited more tightly already";
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const std::uint64_t left = processMemoryBytes();
    ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
    // What is mapped moves by a page or so between the two looks.
    EXPECT_LE(left, room + (std::uint64_t(1) << 20));
    EXPECT_GE(left, room - (std::uint64_t(8) << 20));
    EXPECT_LE(left, free);
}

TEST(PulseqLimits, SmallAmountsAreNamedInAUnitThatKeepsTheirFigures)
{
    // The hard pulse's 150 steps and its shape need 12800 bytes, its text
    // and lines 1040.
    struct Case {
        double bound;
        const char* fragment;
    };
    const Case cases[] = {
        {12799, "150 steps and 0 ADC samples need 12.8 kB of memory, more than the 12.8 kB this "
                "read may hold"},
        {1000, "its lines need 1.04 kB of memory, more than the 1 kB"},
        {999, "more than the 999 bytes"},
        {10, "more than the 10 bytes"},
    };
    for (const Case& c : cases) {
        const std::string e =
            failure([&] { SequenceReading(files::hardPulse(), "x", within(c.bound)); });
        EXPECT_EQ(e.rfind("tooLarge", 0), 0u) << e;
        EXPECT_NE(e.find(c.fragment), std::string::npos) << e;
    }
}

// Sets the soft address-space limit for its lifetime; `ok` says whether it
// could (not above a hard limit, nor below a tighter limit already there).
struct AddressSpaceLimit {
    explicit AddressSpaceLimit(std::uint64_t bytes)
    {
        ok = getrlimit(RLIMIT_AS, &old) == 0 &&
             (old.rlim_cur == RLIM_INFINITY || bytes <= old.rlim_cur);
        struct rlimit tight = old;
        tight.rlim_cur = bytes;
        ok = ok && setrlimit(RLIMIT_AS, &tight) == 0;
    }
    ~AddressSpaceLimit()
    {
        if (ok)
            setrlimit(RLIMIT_AS, &old);
    }
    struct rlimit old;
    bool ok = false;
};

TEST(PulseqLimits, TheDefaultBoundIsWhatTheProcessMayAddressNotWhatIsFree)
{
    struct rlimit as, data;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &as), 0);
    ASSERT_EQ(getrlimit(RLIMIT_DATA, &data), 0);
    if (as.rlim_cur != RLIM_INFINITY || data.rlim_cur != RLIM_INFINITY)
        GTEST_SKIP() << "the process runs under an address-space or data limit";
    // The machine's memory, or its control group's limit: however much of
    // it other processes and the system's caches hold just now.
    const std::uint64_t physical =
        static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    EXPECT_EQ(processMemoryBytes(),
              std::max(std::min(physical, cgroupMemoryLimit()), kMemoryAllowance));
}

TEST(PulseqLimits, ALimitThatLeavesLittleStillLeavesTheFixedAllowance)
{
    // An address space all but used up: the default bound is the allowance,
    // which a small file's read fits in, not the few bytes left.
    Limits limits;
    {
        const AddressSpaceLimit tight(mappedBytes() + (std::uint64_t(1) << 20));
        if (!tight.ok)
            GTEST_SKIP() << "the address space is limited more tightly already";
        limits = Limits();
    }
    EXPECT_EQ(limits.memoryBytes, kMemoryAllowance);
    SequenceRequest request;
    request.limits = limits;
    EXPECT_EQ(SequenceReading(files::hardPulse(), "x", request).steps(), 150u);
}

TEST(PulseqLimits, AControlGroupsLimitIsTheLeastOfItsOwnAndItsAncestors)
{
    namespace fs = std::filesystem;
    const fixtures::ScratchFile anchor("cgroup_tree", "", "");
    const fs::path root = anchor.path() + ".d";
    fs::create_directories(root / "a" / "b" / "c");
    auto write = [](const fs::path& file, const char* text) {
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    };
    write(root / "memory.max", "max\n");
    write(root / "a" / "memory.max", "5000000000\n");
    write(root / "a" / "b" / "memory.max", "max\n");
    write(root / "a" / "b" / "c" / "memory.max", "8000000000\n");
    const std::uint64_t none = UINT64_MAX;
    EXPECT_EQ(cgroupLimitUnder(root, "/a/b/c", "memory.max"), 5000000000u);
    EXPECT_EQ(cgroupLimitUnder(root, "/a/b", "memory.max"), 5000000000u);
    EXPECT_EQ(cgroupLimitUnder(root, "/", "memory.max"), none);
    // A group the folder does not show (another namespace's path): its
    // ancestors that are there still count.
    EXPECT_EQ(cgroupLimitUnder(root, "/a/elsewhere", "memory.max"), 5000000000u);
    EXPECT_EQ(cgroupLimitUnder(root, "/a/b/c", "memory.limit_in_bytes"), none);
    write(root / "memory.max", "3000000000\n");
    EXPECT_EQ(cgroupLimitUnder(root, "/a/b/c", "memory.max"), 3000000000u);
    fs::remove_all(root);
}

TEST(PulseqLimits, ARegularFileIsSizedBeforeItIsReadADeviceUpToTheBound)
{
    // A sparse file of 2 GiB: refused by its size, nothing read (the stop
    // check, asked before every chunk, is never asked).
    const fixtures::ScratchFile sparseFile("pulseq_limits_sparse");
    const std::string& sparse = sparseFile.path();
    std::filesystem::resize_file(sparse, std::uintmax_t(1) << 31);
    CountingStop stop;
    stop.after = 1000;
    const std::string e = failure([&] { readTextFile(sparse, Limits(), stop.check()); });
    EXPECT_EQ(e.rfind("tooLarge", 0), 0u) << e;
    EXPECT_NE(e.find("2147483648 bytes, more than the 1073741824"), std::string::npos) << e;
    EXPECT_EQ(stop.asked, 0);

    // A regular file within the bounds reads whole, one more byte than it
    // holds showing its end.
    const std::string text = files::hardPulse();
    const fixtures::ScratchFile smallFile("pulseq_limits_small", text);
    const std::string& path = smallFile.path();
    EXPECT_EQ(readTextFile(path, Limits()), text);
    Limits tight;
    tight.fileBytes = text.size() - 1;
    EXPECT_NE(failure([&] { readTextFile(path, tight); }).find("bytes, more than the"),
              std::string::npos);

    // A device has no size: it is read, in chunks, up to the bound.
    Limits small;
    small.fileBytes = 40u << 20;
    CountingStop chunks;
    EXPECT_NE(failure([&] { readTextFile("/dev/zero", small, chunks.check()); })
                  .find("more than the 41943040 a sequence file may hold"),
              std::string::npos);
    EXPECT_GE(chunks.asked, 3);  // 16 MB a chunk
}

TEST(PulseqLimits, EveryStageOfAReadAsksItsStopCheck)
{
    std::string blocks = files::header(4) + "[BLOCKS]\n";
    for (int i = 1; i <= 300000; ++i)
        blocks += std::to_string(i) + " 1 0 0 0 0 0 0\n";
    const std::string runLength = "1\n1\n4194302\n";  // 2^22 equal samples
    const std::string longRun = files::header(4) + "[SHAPES]\n" + files::shape(1, 4194304, runLength);
    struct Stage {
        const char* name;
        std::function<void(const bloch::StopCheck&)> run;
    };
    const Stage stages[] = {
        {"splitting lines", [&](const bloch::StopCheck& s) { splitLines(blocks, s); }},
        {"parsing", [&](const bloch::StopCheck& s) { parseSequence(blocks, "x", Limits(), s); }},
        {"decoding a shape",
         [&](const bloch::StopCheck& s) {
             std::vector<double> out;
             decodeShape({1, 1, 4194302}, 4194304, out, s);
         }},
        {"parsing a long shape",
         [&](const bloch::StopCheck& s) { parseSequence(longRun, "x", Limits(), s); }},
        {"playing",
         [&](const bloch::StopCheck& s) {
             const SequenceFile file = parseSequence(files::longBlock(), "x");
             PlayOptions o;
             o.count = 1;
             o.dt = 1e-4;  // 6.7e6 steps
             o.stop = s;
             playSequence(file, o);
         }},
        {"playing at the events",
         [&](const bloch::StopCheck& s) {
             // 2^22 ADC samples 100 ns apart, each an edge of the grid.
             const SequenceFile file = parseSequence(
                 files::header(4) + "[BLOCKS]\n1 41944 0 0 0 0 1 0\n\n[ADC]\n1 4194304 100 0 0 0\n",
                 "x");
             PlayOptions o;
             o.count = 1;
             o.events = true;
             o.stop = s;
             playSequence(file, o);
         }},
        {"reading a device", [&](const bloch::StopCheck& s) { readTextFile("/dev/zero", Limits(), s); }},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        CountingStop stop;
        stop.after = 2;
        EXPECT_THROW(stage.run(stop.check()), bloch::Interrupted);
        EXPECT_EQ(stop.asked, 3);
    }
}

}  // namespace
