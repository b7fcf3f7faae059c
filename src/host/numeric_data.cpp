#include "numeric_data.h"

namespace host {

double* GatheredRows::row(Index n)
{
    rows_.emplace_back(new double[n > 0 ? n : 1]);
    return rows_.back().get();
}

#if HOST_INTERLEAVED_COMPLEX

mxArray* newDoubleArray(mwSize ndim, const mwSize* dims, bool complex)
{
    if (!complex)
        return mxCreateUninitNumericArray(ndim, dims, mxDOUBLE_CLASS, mxREAL);
    // Octave 7's interleaved creators give a complex array room for its real
    // parts only; so the pairs are allocated here and handed to an empty
    // complex array, which then takes its dimensions.
    mxArray* a = mxCreateDoubleMatrix(0, 0, mxCOMPLEX);
    if (a == nullptr)
        return nullptr;
    mwSize n = 1;
    for (mwSize d = 0; d < ndim; ++d)
        n *= dims[d];
    void* pairs = mxCalloc(n > 0 ? n : 1, sizeof(mxComplexDouble));
    if (pairs == nullptr) {
        mxDestroyArray(a);
        return nullptr;
    }
    // (Octave reports 0 from mxSetComplexDoubles even where it succeeds.)
    mxSetComplexDoubles(a, static_cast<mxComplexDouble*>(pairs));
    mxSetDimensions(a, dims, ndim);
    return a;
}

const double* realParts(const mxArray* a, Index n, GatheredRows& keep)
{
    if (!mxIsComplex(a))
        return mxGetDoubles(a);
    const mxComplexDouble* z = mxGetComplexDoubles(a);
    double* re = keep.row(n);
    for (Index k = 0; k < n; ++k)
        re[k] = z[k].real;
    return re;
}

const double* imagParts(const mxArray* a, Index n, GatheredRows& keep)
{
    if (!mxIsComplex(a))
        return nullptr;
    const mxComplexDouble* z = mxGetComplexDoubles(a);
    double* im = keep.row(n);
    for (Index k = 0; k < n; ++k)
        im[k] = z[k].imag;
    return im;
}

double* realValues(mxArray* a)
{
    return mxGetDoubles(a);
}

void writeParts(mxArray* a, Index k0, Index n, const double* re, const double* im)
{
    if (!mxIsComplex(a)) {
        double* out = mxGetDoubles(a) + k0;
        for (Index k = 0; k < n; ++k)
            out[k] = re[k];
        return;
    }
    mxComplexDouble* z = mxGetComplexDoubles(a) + k0;
    for (Index k = 0; k < n; ++k) {
        z[k].real = re[k];
        z[k].imag = im ? im[k] : 0.0;
    }
}

void copyParts(const mxArray* from, mxArray* to, Index k0, Index n)
{
    if (!mxIsComplex(from)) {
        const double* in = mxGetDoubles(from) + k0;
        double* out = mxGetDoubles(to) + k0;
        for (Index k = 0; k < n; ++k)
            out[k] = in[k];
        return;
    }
    const mxComplexDouble* in = mxGetComplexDoubles(from) + k0;
    mxComplexDouble* out = mxGetComplexDoubles(to) + k0;
    for (Index k = 0; k < n; ++k)
        out[k] = in[k];
}

#else

mxArray* newDoubleArray(mwSize ndim, const mwSize* dims, bool complex)
{
    // Every caller writes every value: no zero fill.
    return mxCreateUninitNumericArray(ndim, dims, mxDOUBLE_CLASS, complex ? mxCOMPLEX : mxREAL);
}

const double* realParts(const mxArray* a, Index, GatheredRows&)
{
    return mxGetPr(a);
}

const double* imagParts(const mxArray* a, Index, GatheredRows&)
{
    return mxIsComplex(a) ? mxGetPi(a) : nullptr;
}

double* realValues(mxArray* a)
{
    return mxGetPr(a);
}

void writeParts(mxArray* a, Index k0, Index n, const double* re, const double* im)
{
    double* outRe = mxGetPr(a) + k0;
    for (Index k = 0; k < n; ++k)
        outRe[k] = re[k];
    if (!mxIsComplex(a))
        return;
    double* outIm = mxGetPi(a) + k0;
    for (Index k = 0; k < n; ++k)
        outIm[k] = im ? im[k] : 0.0;
}

void copyParts(const mxArray* from, mxArray* to, Index k0, Index n)
{
    const double* inRe = mxGetPr(from) + k0;
    double* outRe = mxGetPr(to) + k0;
    for (Index k = 0; k < n; ++k)
        outRe[k] = inRe[k];
    if (!mxIsComplex(from))
        return;
    const double* inIm = mxGetPi(from) + k0;
    double* outIm = mxGetPi(to) + k0;
    for (Index k = 0; k < n; ++k)
        outIm[k] = inIm[k];
}

#endif

}  // namespace host
