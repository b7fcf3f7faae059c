/*
 * Makes double arrays and moves their real and imaginary parts to and from plain rows, with one
 * set of definitions for each complex layout and the preprocessor choosing between them. With
 * interleaved pairs, a view steps by 2 and a row of one part has to be gathered by copying; with
 * separate parts, both rows exist already and the step is 1. New arrays start with unset values,
 * so they must be filled through the writing functions here before they are read.
 */
#include "numeric_data.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace host {

namespace {

// Asks the system to back a large new buffer with huge pages: a table of a
// million spins is a hundred megabytes, and first touching it page by small
// page costs more than the simulation of a short pulse. Only the whole huge
// pages inside the buffer are advised; a refusal changes nothing.
void adviseHugePages(void* data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // 2 MiB, as 1 << 21. A buffer of at least twice that holds one whole aligned huge page
    // wherever it starts; a smaller one might hold none, so it is left alone.
    const std::uintptr_t huge = std::uintptr_t(1) << 21;
    if (data == nullptr || bytes < 2 * huge)
        return;
    // The start is rounded up and the end down, so that no memory outside the buffer is advised;
    // the masks work because the page size is a power of two. A buffer of 8 MiB starting at 3 MiB
    // ends at 11 MiB, and the range advised is 4 to 10 MiB.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

std::size_t valueCount(mwSize ndim, const mwSize* dims)
{
    // The product starts at 1, so 2 x 3 x 4 gives 24 and a dimension of 0 makes the whole count 0.
    std::size_t n = 1;
    for (mwSize d = 0; d < ndim; ++d)
        n *= dims[d];
    return n;
}

}  // namespace

double* GatheredRows::row(Index n)
{
    // One double at least, also for n = 0. Growing the vector moves the owning pointers and not
    // the blocks, so rows handed out earlier stay valid. The values are unset.
    rows_.emplace_back(new double[n > 0 ? n : 1]);
    return rows_.back().get();
}

#if HOST_INTERLEAVED_COMPLEX

mxArray* newDoubleArray(mwSize ndim, const mwSize* dims, bool complex)
{
    const std::size_t n = valueCount(ndim, dims);
    if (!complex) {
        mxArray* a = mxCreateUninitNumericArray(ndim, dims, mxDOUBLE_CLASS, mxREAL);
        if (a != nullptr)
            adviseHugePages(mxGetDoubles(a), n * sizeof(double));
        return a;
    }
    // Octave 7's interleaved creators give a complex array room for its real
    // parts only; so the pairs are allocated here and handed to an empty
    // complex array, which then takes its dimensions.
    mxArray* a = mxCreateDoubleMatrix(0, 0, mxCOMPLEX);
    if (a == nullptr)
        return nullptr;
    // Room for one pair even when the array is empty, so that a null result here means a failed
    // allocation and nothing else.
    void* pairs = mxMalloc((n > 0 ? n : 1) * sizeof(mxComplexDouble));
    if (pairs == nullptr) {
        // The empty array has no other owner yet, so it is released before the failure is
        // reported.
        mxDestroyArray(a);
        return nullptr;
    }
    adviseHugePages(pairs, n * sizeof(mxComplexDouble));
    // (Octave reports 0 from mxSetComplexDoubles even where it succeeds.)
    mxSetComplexDoubles(a, static_cast<mxComplexDouble*>(pairs));
    mxSetDimensions(a, dims, ndim);
    return a;
}

PartsView partsOf(const mxArray* a)
{
    if (!mxIsComplex(a))
        return {mxGetDoubles(a), nullptr, 1};
    // A pair is two adjacent doubles, real part first, so the imaginary parts start one double
    // later and both parts step by 2: value 3 is at z[6] and z[7].
    const double* z = reinterpret_cast<const double*>(mxGetComplexDoubles(a));
    return {z, z + 1, 2};
}

PartsOut writablePartsOf(mxArray* a)
{
    if (!mxIsComplex(a))
        return {mxGetDoubles(a), nullptr, 1};
    double* z = reinterpret_cast<double*>(mxGetComplexDoubles(a));
    return {z, z + 1, 2};
}

const double* realParts(const mxArray* a, Index n, GatheredRows& keep)
{
    if (!mxIsComplex(a))
        return mxGetDoubles(a);
    const mxComplexDouble* z = mxGetComplexDoubles(a);
    // The copy belongs to `keep`, and the pointer returned is good only as long as that is. For a
    // real array the pointer goes straight into the array and `keep` stays untouched.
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
    // A row of its own, so one `keep` can serve both parts of the same array.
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
    // A real array has nowhere to put imaginary parts, so `im` is ignored here even when it is
    // given.
    if (!mxIsComplex(a)) {
        double* out = mxGetDoubles(a) + k0;
        for (Index k = 0; k < n; ++k)
            out[k] = re[k];
        return;
    }
    mxComplexDouble* z = mxGetComplexDoubles(a) + k0;
    for (Index k = 0; k < n; ++k) {
        z[k].real = re[k];
        // The zeros must be written out, since a new array's values are unset.
        z[k].imag = im ? im[k] : 0.0;
    }
}

void copyParts(const mxArray* from, mxArray* to, Index k0, Index n)
{
    // The complexity of `from` alone decides the path, so `to` has to match it. k0 counts values:
    // on the complex path the pointers advance by whole pairs.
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
    mxArray* a =
        mxCreateUninitNumericArray(ndim, dims, mxDOUBLE_CLASS, complex ? mxCOMPLEX : mxREAL);
    if (a != nullptr) {
        // The size of one part. Each part has its own buffer and is measured by itself: 300000
        // complex values make two buffers of 2.4 MB, and neither is large enough to be advised.
        const std::size_t bytes = valueCount(ndim, dims) * sizeof(double);
        adviseHugePages(mxGetPr(a), bytes);
        if (complex)
            adviseHugePages(mxGetPi(a), bytes);
    }
    return a;
}

PartsView partsOf(const mxArray* a)
{
    return {mxGetPr(a), mxIsComplex(a) ? mxGetPi(a) : nullptr, 1};
}

PartsOut writablePartsOf(mxArray* a)
{
    return {mxGetPr(a), mxIsComplex(a) ? mxGetPi(a) : nullptr, 1};
}

const double* realParts(const mxArray* a, Index, GatheredRows&)
{
    // Nothing is gathered in this layout, so the count and the keeper go unused, and the pointer
    // lives as long as the array does.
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
