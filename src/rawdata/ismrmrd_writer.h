#pragma once

// Raw data as an ISMRMRD file, through the format's own library: the XML
// header of one encoding and one acquisition per ADC event, each with its
// channels, counters, flags and (for a non-Cartesian trajectory) k-space
// positions. Host-free: the caller hands over plain rows of numbers.

#include <cstddef>
#include <string>

namespace rawdata {

// The encoding of the header. Limits hold [minimum, maximum, centre] of
// kspace_encoding_step_0, _1, _2, average, slice, contrast, phase,
// repetition, set and segment; a limit whose minimum is negative is left out.
struct Encoding {
    unsigned matrix[3];
    double fov_mm[3];
    unsigned reconMatrix[3];
    double reconFov_mm[3];
    double limits[10][3];
    int trajectory;             // 0 Cartesian, 1 EPI, 2 radial, 3 golden angle, 4 spiral, 5 other
    double field_T;             // 0: not given
    unsigned channels;
    double larmor_Hz;           // the 1H resonance frequency
};

// One column per acquisition of this many rows (see AcquisitionRow).
constexpr std::size_t kAcquisitionRows = 28;
enum AcquisitionRow {
    kFlags = 0,                 // the flag bits, as a whole number below 2^53
    kScanCounter,
    kFirstSample,               // 0-based, into the columns of the data
    kSamples,
    kCenterSample,
    kSampleTime_us,
    kIdx,                       // 9 rows: kspace_encode_step_1, _2, average, slice,
                                // contrast, phase, repetition, set, segment
    kTimeStamp = kIdx + 9,      // in ticks of 2.5 ms
    kReadDir,                   // 3 rows each
    kPhaseDir = kReadDir + 3,
    kSliceDir = kPhaseDir + 3,
    kPosition = kSliceDir + 3,  // mm
};

// The samples: value (channel c, sample j) at re[(c + j*channels) * stride]
// and im (nullptr: real); the trajectory, when trajectoryDims > 0, at
// trajectory[d + j*trajectoryDims].
struct Samples {
    const double* re = nullptr;
    const double* im = nullptr;
    std::size_t stride = 1;
    std::size_t count = 0;
    const double* trajectory = nullptr;
    unsigned trajectoryDims = 0;
};

// Writes the file anew (an existing file of that name is replaced); throws
// std::runtime_error with the library's or the system's reason.
void writeIsmrmrd(const std::string& file, const Encoding& encoding, const double* acquisitions,
                  std::size_t count, const Samples& samples);

// The XML header alone, as the library serialises it.
std::string headerXml(const Encoding& encoding);

}  // namespace rawdata
