#include "results.h"

#include "spin_reader.h"

namespace host {

Owned newRow(Index n, bool complex)
{
    return Owned(checkedArray(
        mxCreateDoubleMatrix(1, static_cast<mwSize>(n), complex ? mxCOMPLEX : mxREAL)));
}

namespace {
void fill(double* out, const std::vector<double>& values)
{
    for (Index k = 0; k < values.size(); ++k)
        out[k] = values[k];
}
}  // namespace

Owned rowOf(const std::vector<double>& re)
{
    Owned row = newRow(re.size(), false);
    fill(mxGetPr(row.get()), re);
    return row;
}

Owned rowOf(const std::vector<double>& re, const std::vector<double>& im)
{
    Owned row = newRow(re.size(), true);
    fill(mxGetPr(row.get()), re);
    fill(mxGetPi(row.get()), im);
    return row;
}

namespace {

// A new array of M's shape and complexity with M's values, but for the first
// three real parts, `re`, and, where `im` is given, the first three imaginary
// parts. M's data are read only where they survive.
mxArray* freshM(const mxArray* M, const double re[3], const double* im)
{
    const bool complex = mxIsComplex(M);
    mxArray* fresh = checkedArray(mxCreateNumericArray(mxGetNumberOfDimensions(M),
                                                       mxGetDimensions(M), mxDOUBLE_CLASS,
                                                       complex ? mxCOMPLEX : mxREAL));
    const Index n = static_cast<Index>(mxGetNumberOfElements(M));
    double* out = mxGetPr(fresh);
    if (n > 3) {
        const double* in = mxGetPr(M);
        for (Index k = 3; k < n; ++k)
            out[k] = in[k];
    }
    for (int k = 0; k < 3; ++k)
        out[k] = re[k];
    if (complex) {
        const double* in = mxGetPi(M);
        double* outIm = mxGetPi(fresh);
        for (Index k = im ? 3 : 0; k < n; ++k)
            outIm[k] = in[k];
        for (int k = 0; im && k < 3; ++k)
            outIm[k] = im[k];
    }
    return fresh;
}

}  // namespace

Owned spinsAfterPulse(SpinRecords& spins, const bloch::SpinArrays& final)
{
    const int mField = spins.fieldNumber(kM);
    Owned copy = spins.takeCopy();
    for (Index i = 0; i < final.n; ++i) {
        const mwIndex e = static_cast<mwIndex>(i);
        mxArray* shared = mxGetFieldByNumber(copy.get(), e, mField);
        const double re[3] = {final.Mx[i], final.My[i], final.Mz[i]};
        const double im[3] = {final.Mix.empty() ? 0.0 : final.Mix[i],
                              final.Miy.empty() ? 0.0 : final.Miy[i],
                              final.Miz.empty() ? 0.0 : final.Miz[i]};
        mxSetFieldByNumber(copy.get(), e, mField,
                           freshM(shared, re, final.carriesImaginary(i) ? im : nullptr));
        mxDestroyArray(shared);
    }
    return copy;
}

}  // namespace host
