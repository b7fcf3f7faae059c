// ismrmrd_write(file, encoding, acquisitions, data, trajectory): the part of
// WriteIsmrmrd that the format's library does. WriteIsmrmrd (in the host's
// language) checks the user's arguments and turns the labels into these
// rows; this gateway reads them and hands them to the host-free writer.
//   encoding      1 x 46: encoded matrix (3), FOV mm (3), recon matrix (3),
//                 recon FOV mm (3), ten limits [min max centre] (min < 0:
//                 none), trajectory code, field T, channels, 1H frequency Hz
//   acquisitions  28 x A, one column per acquisition (ismrmrd_writer.h)
//   data          C x K, the samples of every acquisition one after another
//   trajectory    D x K (D = 2 or 3), or empty

#include <exception>
#include <string>
#include <vector>

#include "mex.h"

#include "../host/gateway.h"
#include "../host/numeric_data.h"
#include "ismrmrd_writer.h"

namespace {

const mxArray* doubles(const host::Call& call, int k, const char* name)
{
    const mxArray* a = call.argument(k);
    if (!mxIsDouble(a) || mxIsSparse(a))
        call.fail("internal", "argument %d (%s) must be a full double array", k + 1, name);
    return a;
}

void write(const host::Call& call)
{
    call.expectArguments(5, "file, encoding, acquisitions, data, trajectory");
    call.expectResults(0);
    const mxArray* name = call.argument(0);
    if (!mxIsChar(name))
        call.fail("internal", "argument 1 (file) must be text");
    std::vector<char> text(mxGetNumberOfElements(name) + 1);
    mxGetString(name, text.data(), static_cast<mwSize>(text.size()));
    const mxArray* enc = doubles(call, 1, "encoding");
    const mxArray* acq = doubles(call, 2, "acquisitions");
    const mxArray* data = doubles(call, 3, "data");
    const mxArray* traj = doubles(call, 4, "trajectory");
    if (mxGetNumberOfElements(enc) != 46 || mxGetM(acq) != rawdata::kAcquisitionRows)
        call.fail("internal", "the encoding (46 values) or the acquisitions (28 rows) are malformed");
    const double* e = host::realParts(enc, 46, call.gathered());
    rawdata::Encoding encoding{};
    for (int d = 0; d < 3; ++d) {
        encoding.matrix[d] = static_cast<unsigned>(e[d]);
        encoding.fov_mm[d] = e[3 + d];
        encoding.reconMatrix[d] = static_cast<unsigned>(e[6 + d]);
        encoding.reconFov_mm[d] = e[9 + d];
    }
    for (int k = 0; k < 10; ++k)
        for (int j = 0; j < 3; ++j)
            encoding.limits[k][j] = e[12 + 3 * k + j];
    encoding.trajectory = static_cast<int>(e[42]);
    encoding.field_T = e[43];
    encoding.channels = static_cast<unsigned>(e[44]);
    encoding.larmor_Hz = e[45];
    if (mxGetM(data) != encoding.channels)
        call.fail("internal", "the data have %zu rows for %u channels", static_cast<std::size_t>(mxGetM(data)),
                  encoding.channels);

    const std::size_t A = mxGetN(acq);
    const double* rows = host::realParts(acq, static_cast<host::Index>(A * rawdata::kAcquisitionRows),
                                         call.gathered());
    const host::PartsView parts = host::partsOf(data);
    rawdata::Samples samples;
    samples.re = parts.re;
    samples.im = parts.im;
    samples.stride = static_cast<std::size_t>(parts.stride);
    samples.count = mxGetN(data);
    if (!mxIsEmpty(traj)) {
        samples.trajectoryDims = static_cast<unsigned>(mxGetM(traj));
        samples.trajectory = host::realParts(traj, static_cast<host::Index>(mxGetNumberOfElements(traj)),
                                             call.gathered());
        if (mxGetN(traj) != samples.count)
            call.fail("internal", "the trajectory has %zu columns for %zu samples",
                      static_cast<std::size_t>(mxGetN(traj)), samples.count);
    }
    for (std::size_t a = 0; a < A; ++a) {
        const double* r = rows + a * rawdata::kAcquisitionRows;
        if (r[rawdata::kFirstSample] + r[rawdata::kSamples] > static_cast<double>(samples.count))
            call.fail("internal", "acquisition %zu reaches beyond the data", a + 1);
    }
    try {
        rawdata::writeIsmrmrd(text.data(), encoding, rows, A, samples);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& err) {
        call.fail("cannotWrite", "%s: %s", text.data(), err.what());
    }
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("WriteIsmrmrd", nlhs, plhs, nrhs, prhs, write);
}
