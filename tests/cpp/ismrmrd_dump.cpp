// What an ISMRMRD file holds, read by the format's own library, as numbers
// that a test in the host's language reads back:
//   ismrmrd_dump image FILE VARIABLE OUT   the first image of dataset/VARIABLE
//       (as a reconstruction of the format's tools stores it): four uint32
//       sizes (x, y, z, channels), then the magnitudes as float32, x fastest
//   ismrmrd_dump acquisitions FILE OUT     the header's encoded and recon
//       matrix and FOV (mm) and its limits, then one line per acquisition:
//       samples, channels, trajectory dimensions, centre sample, the nine
//       counters (step 1, step 2, average, slice, contrast, phase,
//       repetition, set, segment), the flags (as a decimal number), the
//       first sample of channel 1 (re, im) and of the last channel, and the
//       trajectory of the first sample (3 values, 0 where there is none)

#include <complex>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <ismrmrd/dataset.h>
#include <ismrmrd/xml.h>

namespace {

int image(const char* file, const char* variable, const char* outName)
{
    ISMRMRD::Dataset d(file, "dataset", false);
    std::vector<float> values;
    uint32_t size[4];
    try {
        ISMRMRD::Image<float> im;
        d.readImage(variable, 0, im);
        size[0] = im.getMatrixSizeX(), size[1] = im.getMatrixSizeY();
        size[2] = im.getMatrixSizeZ(), size[3] = im.getNumberOfChannels();
        values.assign(im.getDataPtr(), im.getDataPtr() + im.getNumberOfDataElements());
    } catch (const std::exception&) {
        ISMRMRD::Image<std::complex<float>> im;
        d.readImage(variable, 0, im);
        size[0] = im.getMatrixSizeX(), size[1] = im.getMatrixSizeY();
        size[2] = im.getMatrixSizeZ(), size[3] = im.getNumberOfChannels();
        for (std::size_t k = 0; k < im.getNumberOfDataElements(); ++k)
            values.push_back(std::abs(im.getDataPtr()[k]));
    }
    std::FILE* out = std::fopen(outName, "wb");
    if (!out)
        return 1;
    std::fwrite(size, sizeof size[0], 4, out);
    std::fwrite(values.data(), sizeof(float), values.size(), out);
    std::fclose(out);
    return 0;
}

void limit(std::FILE* out, const ISMRMRD::Optional<ISMRMRD::Limit>& l)
{
    if (l.is_present())
        std::fprintf(out, " %d %d %d", l.get().minimum, l.get().maximum, l.get().center);
    else
        std::fprintf(out, " -1 -1 -1");
}

int acquisitions(const char* file, const char* outName)
{
    ISMRMRD::Dataset d(file, "dataset", false);
    std::string xml;
    d.readHeader(xml);
    ISMRMRD::IsmrmrdHeader h;
    ISMRMRD::deserialize(xml.c_str(), h);
    std::FILE* out = std::fopen(outName, "w");
    if (!out)
        return 1;
    const ISMRMRD::Encoding& e = h.encoding.at(0);
    std::fprintf(out, "%d %d %d %g %g %g %d %d %d %g %g %g %d", e.encodedSpace.matrixSize.x,
                 e.encodedSpace.matrixSize.y, e.encodedSpace.matrixSize.z, e.encodedSpace.fieldOfView_mm.x,
                 e.encodedSpace.fieldOfView_mm.y, e.encodedSpace.fieldOfView_mm.z, e.reconSpace.matrixSize.x,
                 e.reconSpace.matrixSize.y, e.reconSpace.matrixSize.z, e.reconSpace.fieldOfView_mm.x,
                 e.reconSpace.fieldOfView_mm.y, e.reconSpace.fieldOfView_mm.z, static_cast<int>(e.trajectory));
    const ISMRMRD::EncodingLimits& l = e.encodingLimits;
    for (const auto* x : {&l.kspace_encoding_step_0, &l.kspace_encoding_step_1, &l.kspace_encoding_step_2,
                          &l.average, &l.slice, &l.contrast, &l.phase, &l.repetition, &l.set, &l.segment})
        limit(out, *x);
    std::fprintf(out, "\n");
    for (uint32_t a = 0; a < d.getNumberOfAcquisitions(); ++a) {
        ISMRMRD::Acquisition q;
        d.readAcquisition(a, q);
        const ISMRMRD::ISMRMRD_EncodingCounters& i = q.idx();
        std::fprintf(out, "%d %d %d %d %d %d %d %d %d %d %d %d %d %llu", q.number_of_samples(), q.active_channels(),
                     q.trajectory_dimensions(), q.center_sample(), i.kspace_encode_step_1,
                     i.kspace_encode_step_2, i.average, i.slice, i.contrast, i.phase, i.repetition, i.set,
                     i.segment, static_cast<unsigned long long>(q.flags()));
        const std::complex<float> first = q.data(0, 0), last = q.data(0, q.active_channels() - 1);
        std::fprintf(out, " %.9g %.9g %.9g %.9g", first.real(), first.imag(), last.real(), last.imag());
        for (int k = 0; k < 3; ++k)
            std::fprintf(out, " %.9g", k < q.trajectory_dimensions() ? q.getTrajPtr()[k] : 0.0f);
        std::fprintf(out, "\n");
    }
    std::fclose(out);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "image" && argc == 5)
            return image(argv[2], argv[3], argv[4]);
        if (mode == "acquisitions" && argc == 4)
            return acquisitions(argv[2], argv[3]);
    } catch (const std::exception& err) {
        std::fprintf(stderr, "ismrmrd_dump: %s\n", err.what());
        return 1;
    }
    std::fprintf(stderr, "usage: ismrmrd_dump image FILE VARIABLE OUT | acquisitions FILE OUT\n");
    return 2;
}
