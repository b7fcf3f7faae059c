#include "results.h"

namespace host {

Owned newRow(Index n, bool complex)
{
    return Owned(hostArray([n, complex] {
        return mxCreateDoubleMatrix(1, static_cast<mwSize>(n), complex ? mxCOMPLEX : mxREAL);
    }));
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

Owned copyWithOwnM(const mxArray* spins, int mField)
{
    Owned copy(hostArray([spins] { return mxDuplicateArray(spins); }));
    const Index n = static_cast<Index>(mxGetNumberOfElements(copy.get()));
    for (Index i = 0; i < n; ++i) {
        mxArray* shared = mxGetFieldByNumber(copy.get(), static_cast<mwIndex>(i), mField);
        if (shared == nullptr)
            continue;
        mxArray* own = hostArray([shared] { return mxDuplicateArray(shared); });
        mxSetFieldByNumber(copy.get(), static_cast<mwIndex>(i), mField, own);
        mxDestroyArray(shared);
    }
    return copy;
}

void writeM(mxArray* copy, Index i, int mField, const bloch::Vec3& M)
{
    double* re = mxGetPr(mxGetFieldByNumber(copy, static_cast<mwIndex>(i), mField));
    re[0] = M.x;
    re[1] = M.y;
    re[2] = M.z;
}

void writeImagM(mxArray* copy, Index i, int mField, const bloch::Vec3& Mi)
{
    double* im = mxGetPi(mxGetFieldByNumber(copy, static_cast<mwIndex>(i), mField));
    im[0] = Mi.x;
    im[1] = Mi.y;
    im[2] = Mi.z;
}

Owned spinsAfterPulse(const mxArray* spins, int mField, const bloch::SpinArrays& final)
{
    Owned copy = copyWithOwnM(spins, mField);
    for (Index i = 0; i < final.n; ++i) {
        writeM(copy.get(), i, mField, {final.Mx[i], final.My[i], final.Mz[i]});
        if (final.carriesImaginary(i))
            writeImagM(copy.get(), i, mField, {final.Mix[i], final.Miy[i], final.Miz[i]});
    }
    return copy;
}

}  // namespace host
