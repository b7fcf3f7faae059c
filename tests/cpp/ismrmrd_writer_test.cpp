// The ISMRMRD writer, read back through the format's own library: the header
// as the library parses it, and every acquisition's counters, flags, channels
// (each sample where the format puts it) and trajectory.

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <complex>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <ismrmrd/dataset.h>
#include <ismrmrd/xml.h>

#include "rawdata/ismrmrd_writer.h"
#include "scratch_file.h"

namespace {

// The tests below share this header: an 8 x 3 x 1 matrix, the same for encoding and
// reconstruction, with a FOV of 100, 101 and 102 mm, so that axes in the wrong order would show.
rawdata::Encoding encodingOf(unsigned channels, int trajectory)
{
    rawdata::Encoding e{};
    const unsigned m[3] = {8, 3, 1};
    for (int d = 0; d < 3; ++d) {
        e.matrix[d] = m[d];
        e.reconMatrix[d] = m[d];
        e.fov_mm[d] = 100 + d;
        e.reconFov_mm[d] = 100 + d;
    }
    // A minimum of -1 marks a counter without limits. Counters not filled in below keep it, which
    // is why the first test expects no repetition limit in the header.
    for (auto& l : e.limits)
        l[0] = -1;
    // Each triple is minimum, maximum, centre. Rows 0, 1 and 4 read back as encoding step 0,
    // encoding step 1 and slice: row 1 gives centre 1, row 4 gives maximum 1.
    e.limits[0][0] = 0, e.limits[0][1] = 7, e.limits[0][2] = 4;
    e.limits[1][0] = 0, e.limits[1][1] = 2, e.limits[1][2] = 1;
    e.limits[4][0] = 0, e.limits[4][1] = 1, e.limits[4][2] = 0;
    e.trajectory = trajectory;
    e.field_T = 3;
    e.channels = channels;
    e.larmor_Hz = 127.7e6;
    return e;
}

}  // namespace

TEST(IsmrmrdWriter, HeaderAndAcquisitionsReadBack)
{
    const unsigned C = 3;
    const std::size_t A = 3, n = 8, K = A * n;
    // One block of kAcquisitionRows values per acquisition, one block after another; rows not set
    // below stay 0.
    std::vector<double> acq(rawdata::kAcquisitionRows * A, 0.0);
    for (std::size_t a = 0; a < A; ++a) {
        double* r = &acq[a * rawdata::kAcquisitionRows];
        // The format numbers its flags from 1, so flag n is bit n - 1; the library's isFlagSet
        // checks both bits by name further down.
        r[rawdata::kFlags] = (a == 1 ? 1u << 21 : 0) + (a == A - 1 ? 1u << 24 : 0);  // reverse, last
        r[rawdata::kScanCounter] = double(a + 1);
        // The offset counts samples over the whole measurement: acquisition 2 starts at 16 and
        // takes samples 16 to 23.
        r[rawdata::kFirstSample] = double(a * n);
        r[rawdata::kSamples] = double(n);
        r[rawdata::kCenterSample] = 4;
        r[rawdata::kSampleTime_us] = 10;
        // Counts down 2, 1, 0, so that it can't be mistaken for the acquisition's index. The
        // subtraction is unsigned: with more than three acquisitions it would wrap round.
        r[rawdata::kIdx + 0] = double(2 - a);      // kspace_encode_step_1
        r[rawdata::kIdx + 3] = double(a % 2);      // slice
        r[rawdata::kTimeStamp] = double(100 * a);
        r[rawdata::kReadDir] = 1;
        r[rawdata::kPhaseDir + 1] = 1;
        r[rawdata::kSliceDir + 2] = 1;
    }
    // Value (c, j) = c + 10 j + i (c - j): each channel and sample its own.
    std::vector<double> re(C * K), im(C * K), traj(2 * K);
    // Channels run fastest in the input. Channel 2 of sample 9 sits at 2 + 9 * 3 = 29 and holds 92
    // - 7i; it must come back as sample 1 of acquisition 1.
    for (std::size_t j = 0; j < K; ++j) {
        for (unsigned c = 0; c < C; ++c) {
            re[c + j * C] = c + 10.0 * j;
            im[c + j * C] = double(c) - double(j);
        }
        // Two values per sample, side by side. Steps of 1/32 are exact in binary, so narrowing to
        // float loses nothing.
        traj[2 * j] = -0.5 + j / 32.0;
        traj[2 * j + 1] = 0.25;
    }
    fixtures::ScratchFile file("ismrmrd_writer", "", ".h5");
    // Holds bare pointers into the vectors above, which must stay alive and unresized until the
    // write returns.
    rawdata::Samples samples;
    samples.re = re.data();
    samples.im = im.data();
    samples.count = K;
    samples.trajectory = traj.data();
    samples.trajectoryDims = 2;
    rawdata::writeIsmrmrd(file.path(), encodingOf(C, 2), acq.data(), A, samples);

    ISMRMRD::Dataset d(file.path().c_str(), "dataset", false);
    std::string xml;
    d.readHeader(xml);
    ISMRMRD::IsmrmrdHeader h;
    ISMRMRD::deserialize(xml.c_str(), h);
    // Fatal, because the checks below index encoding[0].
    ASSERT_EQ(h.encoding.size(), 1u);
    EXPECT_EQ(h.encoding[0].encodedSpace.matrixSize.x, 8);
    EXPECT_EQ(h.encoding[0].encodedSpace.matrixSize.y, 3);
    EXPECT_FLOAT_EQ(h.encoding[0].encodedSpace.fieldOfView_mm.z, 102.0f);
    EXPECT_EQ(h.encoding[0].encodingLimits.kspace_encoding_step_1.get().center, 1);
    EXPECT_EQ(h.encoding[0].encodingLimits.slice.get().maximum, 1);
    EXPECT_FALSE(h.encoding[0].encodingLimits.repetition.is_present());
    EXPECT_TRUE(h.encoding[0].trajectory == ISMRMRD::TrajectoryType::RADIAL);
    EXPECT_EQ(h.acquisitionSystemInformation.get().receiverChannels.get(), C);
    EXPECT_EQ(h.experimentalConditions.H1resonanceFrequency_Hz, 127700000);

    ASSERT_EQ(d.getNumberOfAcquisitions(), A);
    for (std::size_t a = 0; a < A; ++a) {
        ISMRMRD::Acquisition q;
        d.readAcquisition(static_cast<uint32_t>(a), q);
        EXPECT_EQ(q.number_of_samples(), n);
        EXPECT_EQ(q.active_channels(), C);
        EXPECT_EQ(q.idx().kspace_encode_step_1, 2 - a);
        EXPECT_EQ(q.idx().slice, a % 2);
        EXPECT_EQ(q.isFlagSet(ISMRMRD::ISMRMRD_ACQ_IS_REVERSE), a == 1);
        EXPECT_EQ(q.isFlagSet(ISMRMRD::ISMRMRD_ACQ_LAST_IN_MEASUREMENT), a == A - 1);
        EXPECT_EQ(q.scan_counter(), a + 1);
        EXPECT_FLOAT_EQ(q.sample_time_us(), 10.0f);
        EXPECT_EQ(q.center_sample(), 4);
        EXPECT_EQ(q.trajectory_dimensions(), 2);
        for (unsigned c = 0; c < C; ++c)
            for (uint16_t j = 0; j < n; ++j) {
                // Back from the position within an acquisition to the sample's index in the input:
                // a = 2, j = 5 gives 21. The values are small whole numbers, which a float holds
                // exactly, so EXPECT_EQ suits them.
                const std::size_t s = a * n + j;
                EXPECT_EQ(q.data(j, static_cast<uint16_t>(c)),
                          std::complex<float>(float(c + 10.0 * s), float(double(c) - double(s))));
            }
        for (uint16_t j = 0; j < n; ++j)
            EXPECT_FLOAT_EQ(q.getTrajPtr()[2 * j], float(-0.5 + (a * n + j) / 32.0));
    }
}

TEST(IsmrmrdWriter, ReplacesAFileAndSaysWhyItCannotWrite)
{
    // The old content can't be opened as HDF5, so the read-back below succeeds only if the writer
    // replaced it.
    fixtures::ScratchFile file("ismrmrd_writer", "not an HDF5 file", ".h5");
    std::vector<double> acq(rawdata::kAcquisitionRows, 0.0);
    acq[rawdata::kSamples] = 2;
    const double re[2] = {1, 2};
    rawdata::Samples samples;
    samples.re = re;
    samples.count = 2;
    rawdata::writeIsmrmrd(file.path(), encodingOf(1, 0), acq.data(), 1, samples);
    ISMRMRD::Dataset d(file.path().c_str(), "dataset", false);
    EXPECT_EQ(d.getNumberOfAcquisitions(), 1u);
    EXPECT_THROW(rawdata::writeIsmrmrd("/nonexistent-folder/x.h5", encodingOf(1, 0), acq.data(), 1, samples),
                 std::runtime_error);
    // A folder of that name is not a file to replace, even when empty.
    const std::string folder = file.path() + ".d";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_THROW(rawdata::writeIsmrmrd(folder, encodingOf(1, 0), acq.data(), 1, samples), std::runtime_error);
    // The exception alone would not show that the folder survived, so its presence is checked too.
    struct stat st{};
    EXPECT_TRUE(stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    rmdir(folder.c_str());
}

// A write that fails part way (here the process may not make files larger
// than 64 kB) leaves the file as it was and no partial file beside it.
TEST(IsmrmrdWriter, AFailedWriteLeavesTheFileAsItWas)
{
    const std::string before = "the data of an earlier run";
    fixtures::ScratchFile file("ismrmrd_writer", before, ".h5");
    const unsigned C = 4;
    // 64 * 512 samples on 4 channels are 131072 complex values, 1 MiB as pairs of floats, far
    // beyond the 64 kB limit set below.
    const std::size_t A = 64, n = 512, K = A * n;
    std::vector<double> acq(rawdata::kAcquisitionRows * A, 0.0);
    for (std::size_t a = 0; a < A; ++a) {
        acq[a * rawdata::kAcquisitionRows + rawdata::kFirstSample] = double(a * n);
        acq[a * rawdata::kAcquisitionRows + rawdata::kSamples] = double(n);
    }
    std::vector<double> re(C * K, 1.0);
    rawdata::Samples samples;
    samples.re = re.data();
    samples.count = K;

    // In a child process, which leaves by _exit: after a close that failed,
    // the HDF5 library's own exit handler falls over the file it still holds.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills a process that exceeds the size limit. Ignored, it lets the
        // write call fail with an error that the writer can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is lowered, and only in the child, so the parent can still write
        // files of any size its own limit allows.
        limit.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
        // Stays 1 if the write returns normally. The exit code carries the outcome, since a gtest
        // failure recorded in the child would not reach the parent.
        int code = 1;
        try {
            rawdata::writeIsmrmrd(file.path(), encodingOf(C, 0), acq.data(), A, samples);
        } catch (const std::runtime_error&) {
            code = 0;
        } catch (...) {
            code = 2;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code means something only after a normal exit; a child killed by a signal stops the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write did not fail; 2: not with a runtime_error";

    std::ifstream in(file.path(), std::ios::binary);
    // The extra parentheses round the first argument keep this from being parsed as a function
    // declaration.
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(after == before) << "the file now holds " << after.size() << " bytes";
    // Splits after the last slash: /tmp/a.h5 gives /tmp/ and a.h5.
    const std::string folder = file.path().substr(0, file.path().rfind('/') + 1);
    const std::string name = file.path().substr(folder.size());
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    // rfind(name, 0) == 0 holds for entries that begin with the file's own name, so a.h5.part
    // would be reported but a.h5 itself is not.
    for (dirent* e = readdir(dir); e != nullptr; e = readdir(dir))
        EXPECT_FALSE(std::string(e->d_name) != name && std::string(e->d_name).rfind(name, 0) == 0)
            << "left beside it: " << e->d_name;
    closedir(dir);
}
