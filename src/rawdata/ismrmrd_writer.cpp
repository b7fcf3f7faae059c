/*
 * Writes rows of plain numbers as an ISMRMRD dataset through the format's library. writeIsmrmrd
 * claims a temporary name beside the target, lets writeDataset put the XML header and then the
 * acquisitions there, and renames the finished file onto the target. The header is built by
 * headerOf and turned into text by headerXml, which also works without any file. Sample positions
 * are not compared with samples.count here, so the caller must have done that before.
 */
#include "ismrmrd_writer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include <ismrmrd/dataset.h>
#include <ismrmrd/ismrmrd.h>
#include <ismrmrd/version.h>
#include <ismrmrd/xml.h>

namespace rawdata {

namespace {

// Expects a limit that is present: headerOf filters out negative minima first, as a negative
// number has no unsigned short value to be cast to.
ISMRMRD::Limit limitOf(const double* l)
{
    return ISMRMRD::Limit(static_cast<unsigned short>(l[0]), static_cast<unsigned short>(l[1]),
                          static_cast<unsigned short>(l[2]));
}

ISMRMRD::TrajectoryType trajectoryOf(int code)
{
    switch (code) {
    case 0: return ISMRMRD::TrajectoryType::CARTESIAN;
    case 1: return ISMRMRD::TrajectoryType::EPI;
    case 2: return ISMRMRD::TrajectoryType::RADIAL;
    case 3: return ISMRMRD::TrajectoryType::GOLDENANGLE;
    case 4: return ISMRMRD::TrajectoryType::SPIRAL;
    // Code 5 and any code not listed end up here alike.
    default: return ISMRMRD::TrajectoryType::OTHER;
    }
}

ISMRMRD::IsmrmrdHeader headerOf(const Encoding& e)
{
    ISMRMRD::IsmrmrdHeader h;
    h.version = static_cast<long>(ISMRMRD_XMLHDR_VERSION);
    // The header holds whole hertz, so the frequency is rounded, not cut: 63866218.6 becomes
    // 63866219.
    h.experimentalConditions.H1resonanceFrequency_Hz = std::lround(e.larmor_Hz);
    ISMRMRD::AcquisitionSystemInformation system;
    system.receiverChannels = static_cast<unsigned short>(e.channels);
    // Otherwise the optional field stays unset and the header carries no field strength.
    if (e.field_T > 0)
        system.systemFieldStrength_T = static_cast<float>(e.field_T);
    h.acquisitionSystemInformation = system;

    ISMRMRD::Encoding enc;
    enc.encodedSpace.matrixSize = ISMRMRD::MatrixSize(static_cast<unsigned short>(e.matrix[0]),
                                                      static_cast<unsigned short>(e.matrix[1]),
                                                      static_cast<unsigned short>(e.matrix[2]));
    enc.encodedSpace.fieldOfView_mm = {static_cast<float>(e.fov_mm[0]), static_cast<float>(e.fov_mm[1]),
                                       static_cast<float>(e.fov_mm[2])};
    enc.reconSpace.matrixSize = ISMRMRD::MatrixSize(static_cast<unsigned short>(e.reconMatrix[0]),
                                                    static_cast<unsigned short>(e.reconMatrix[1]),
                                                    static_cast<unsigned short>(e.reconMatrix[2]));
    enc.reconSpace.fieldOfView_mm = {static_cast<float>(e.reconFov_mm[0]),
                                     static_cast<float>(e.reconFov_mm[1]),
                                     static_cast<float>(e.reconFov_mm[2])};
    // The order must match the rows of Encoding::limits, e.g. row 4 is slice. The pointers lead
    // into enc, so they are filled in before enc is copied into the header below.
    ISMRMRD::Optional<ISMRMRD::Limit>* limits[10] = {
        &enc.encodingLimits.kspace_encoding_step_0, &enc.encodingLimits.kspace_encoding_step_1,
        &enc.encodingLimits.kspace_encoding_step_2, &enc.encodingLimits.average,
        &enc.encodingLimits.slice, &enc.encodingLimits.contrast, &enc.encodingLimits.phase,
        &enc.encodingLimits.repetition, &enc.encodingLimits.set, &enc.encodingLimits.segment};
    // A row [0 127 64] becomes a limit; [-1 0 0] leaves the optional unset.
    for (int k = 0; k < 10; ++k)
        if (e.limits[k][0] >= 0)
            *limits[k] = limitOf(e.limits[k]);
    enc.trajectory = trajectoryOf(e.trajectory);
    h.encoding.push_back(enc);
    return h;
}

}  // namespace

std::string headerXml(const Encoding& encoding)
{
    std::ostringstream xml;
    ISMRMRD::serialize(headerOf(encoding), xml);
    return xml.str();
}

namespace {

// The dataset itself, into a file of that name that does not yet exist.
void writeDataset(const std::string& file, const Encoding& encoding, const double* acquisitions,
                  std::size_t count, const Samples& samples)
{
    // Serialised before the dataset is opened, so a header that fails does so before the library
    // has made a file.
    const std::string xml = headerXml(encoding);
    ISMRMRD::Dataset dataset(file.c_str(), "dataset", true);
    dataset.writeHeader(xml);
    const unsigned C = encoding.channels;
    for (std::size_t a = 0; a < count; ++a) {
        const double* row = acquisitions + a * kAcquisitionRows;
        // The counts arrive as doubles and must fit the format's 16 bits: at most 65535 samples
        // per acquisition.
        const auto n = static_cast<uint16_t>(row[kSamples]);
        const auto first = static_cast<std::size_t>(row[kFirstSample]);
        // The constructor sizes the sample and trajectory storage, so all three dimensions must be
        // known before the loops below fill it.
        ISMRMRD::Acquisition acq(n, static_cast<uint16_t>(C),
                                 static_cast<uint16_t>(samples.trajectoryDims));
        const auto flags = static_cast<uint64_t>(row[kFlags]);
        // The library numbers its flags from 1, so bit 0 of the number is flag 1: a value of 5
        // sets flags 1 and 3.
        for (int bit = 1; bit <= 64; ++bit)
            if (flags >> (bit - 1) & 1u)
                acq.setFlag(static_cast<ISMRMRD::ISMRMRD_AcquisitionFlags>(bit));
        acq.scan_counter() = static_cast<uint32_t>(row[kScanCounter]);
        acq.center_sample() = static_cast<uint16_t>(row[kCenterSample]);
        acq.sample_time_us() = static_cast<float>(row[kSampleTime_us]);
        acq.available_channels() = static_cast<uint16_t>(C);
        ISMRMRD::ISMRMRD_EncodingCounters& idx = acq.idx();
        // Same order as the nine rows from kIdx on: k = 3 reads row 9, the slice. Unlike the
        // header's limits, the list starts at step 1, as there is no counter for step 0.
        uint16_t* counters[9] = {&idx.kspace_encode_step_1, &idx.kspace_encode_step_2, &idx.average,
                                 &idx.slice, &idx.contrast, &idx.phase, &idx.repetition, &idx.set,
                                 &idx.segment};
        for (int k = 0; k < 9; ++k)
            *counters[k] = static_cast<uint16_t>(row[kIdx + k]);
        acq.acquisition_time_stamp() = static_cast<uint32_t>(row[kTimeStamp]);
        for (int d = 0; d < 3; ++d) {
            acq.read_dir()[d] = static_cast<float>(row[kReadDir + d]);
            acq.phase_dir()[d] = static_cast<float>(row[kPhaseDir + d]);
            acq.slice_dir()[d] = static_cast<float>(row[kSliceDir + d]);
            acq.position()[d] = static_cast<float>(row[kPosition + d]);
        }
        // The library keeps a channel's samples together: data(sample, channel).
        for (unsigned c = 0; c < C; ++c)
            for (uint16_t j = 0; j < n; ++j) {
                // The source keeps the channels of one sample together, so this transposes. With C
                // = 2, first = 10, c = 1 and j = 3 the value is number 1 + 13 * 2 = 27, at index
                // 27 for stride 1 and 54 for stride 2. Since first is a size_t, the product is
                // formed in that width.
                const std::size_t at = (c + (first + j) * C) * samples.stride;
                acq.data(j, static_cast<uint16_t>(c)) = complex_float_t(
                    static_cast<float>(samples.re[at]),
                    samples.im ? static_cast<float>(samples.im[at]) : 0.0f);
            }
        if (samples.trajectoryDims > 0) {
            float* traj = acq.getTrajPtr();
            // Both sides keep the coordinates of one sample together, so a flat copy does. With 2
            // dimensions, first = 10 and n = 4, it takes 8 values from index 20 on.
            for (std::size_t v = 0; v < std::size_t(n) * samples.trajectoryDims; ++v)
                traj[v] = static_cast<float>(samples.trajectory[first * samples.trajectoryDims + v]);
        }
        dataset.appendAcquisition(acq);
    }
}

}  // namespace

void writeIsmrmrd(const std::string& file, const Encoding& encoding, const double* acquisitions,
                  std::size_t count, const Samples& samples)
{
    // Written beside the file under a name of its own and moved onto it
    // once whole: a write that fails part way (a full disk, a quota) leaves
    // the file as it was and nothing half-written.
    std::string part;
    // Tries .part0 to .part999. Only a name already taken leads on to the next; any other error,
    // such as a missing folder, ends the search at once.
    for (int n = 0;; ++n) {
        part = file + ".part" + std::to_string(n);
        if (std::FILE* f = std::fopen(part.c_str(), "wx")) {  // a name no one else holds
            std::fclose(f);
            break;
        }
        if (errno != EEXIST || n == 999)
            throw std::runtime_error(std::string("cannot write beside the file: ") + std::strerror(errno));
    }
    std::remove(part.c_str());  // the library makes the file itself
    try {
        // The dataset is local to writeDataset, so it has been closed by the time the file is
        // removed in the handler or renamed below.
        writeDataset(part, encoding, acquisitions, count, samples);
    } catch (...) {
        std::remove(part.c_str());
        throw;
    }
    bool moved = std::rename(part.c_str(), file.c_str()) == 0;
    // Kept now because the later calls may overwrite errno; the message gives the reason of this
    // first rename.
    const int error = errno;
#ifdef _WIN32
    // (Its rename does not replace a file: the file goes first.)
    moved = moved || (std::remove(file.c_str()) == 0 && std::rename(part.c_str(), file.c_str()) == 0);
#endif
    if (!moved) {
        // The finished data are dropped too, so that a failed move leaves no .part file behind.
        std::remove(part.c_str());
        throw std::runtime_error(std::string("cannot replace the file: ") + std::strerror(error));
    }
}

}  // namespace rawdata
