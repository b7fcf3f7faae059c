// Field columns through the mx calls: MATLAB, Octave's MEX layer and the
// stand-in host. The native form has its own, over the
// struct's columns (host/native/native_columns.cpp).
#if !defined(HOST_NATIVE)

#include "field_columns.h"

#include "values.h"

namespace host {

namespace {

bool isPlain(const mxArray* value, Index width)
{
    return value != nullptr && isRealDouble(value) && !mxIsComplex(value) &&
           static_cast<Index>(mxGetNumberOfElements(value)) >= width;
}

}  // namespace

bool readPlainColumn(const mxArray* s, int field, Index n, Index width, double* out)
{
    for (Index i = 0; i < n; ++i) {
        const mxArray* value = mxGetFieldByNumber(s, static_cast<mwIndex>(i), field);
        if (!isPlain(value, width))
            return false;
        // A scalar is read without asking for the array's data, as
        // Records::scalar reads it: a host may convert an array to hand out
        // a pointer.
        if (width == 1) {
            out[i] = mxGetScalar(value);
            continue;
        }
        const double* re = partsOf(value).re;
        for (Index k = 0; k < width; ++k)
            out[i * width + k] = re[k];
    }
    return true;
}

// What these hosts would do here is what the callers do element by element
// on false: ask each element's class, make each element's new value.
bool knownClassColumn(const mxArray*, int, Index)
{
    return false;
}

bool writePlainColumn(mxArray*, int, Index, Index, const double*)
{
    return false;
}

}  // namespace host

#endif  // !HOST_NATIVE
