// The mx/mex C API as the gateways use it, for the Octave-native form of the
// extensions: the same gateway and host-layer code, compiled against this
// header, runs over Octave's own values (octave_value, octave_map) through
// native_array.cpp instead of through Octave's MEX layer. Struct fields that
// a call leaves alone stay shared with the argument (Octave copies on
// write), scalars are read as doubles without an array in between, and a
// result hands its storage to Octave without a copy.
//
// Declared as the documented separate-complex API declares them, so a
// gateway that builds here builds against MATLAB's and Octave's mex.h too. native_array.cpp, which also sees Octave's headers (they name
// a class mxArray of their own), declares these over its own type through
// NATIVE_MX_ARRAY.
#ifndef NATIVE_MEX_H
#define NATIVE_MEX_H

#ifndef __cplusplus
#error "the native host supports C++ gateways only"
#endif

#include <cstddef>

// The value types (mwSize, mxClassID, mxComplexity, mxLogical, ...) are
// Octave's own, so that this header and Octave's agree where both are seen.
#include "mxtypes.h"

#if defined(__GNUC__)
#define NATIVE_PRINTF_LIKE(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define NATIVE_PRINTF_LIKE(fmt, first)
#endif

#ifndef NATIVE_MX_ARRAY
#define NATIVE_MX_ARRAY mxArray
#endif

extern "C" {

typedef struct mxArray_tag NATIVE_MX_ARRAY;

void mexFunction(int nlhs, NATIVE_MX_ARRAY* plhs[], int nrhs, const NATIVE_MX_ARRAY* prhs[]);

// Queries.
std::size_t mxGetNumberOfElements(const NATIVE_MX_ARRAY* pa);
std::size_t mxGetM(const NATIVE_MX_ARRAY* pa);
std::size_t mxGetN(const NATIVE_MX_ARRAY* pa);
mwSize mxGetNumberOfDimensions(const NATIVE_MX_ARRAY* pa);
const mwSize* mxGetDimensions(const NATIVE_MX_ARRAY* pa);
mxClassID mxGetClassID(const NATIVE_MX_ARRAY* pa);
const char* mxGetClassName(const NATIVE_MX_ARRAY* pa);
bool mxIsDouble(const NATIVE_MX_ARRAY* pa);
bool mxIsComplex(const NATIVE_MX_ARRAY* pa);
bool mxIsStruct(const NATIVE_MX_ARRAY* pa);
bool mxIsCell(const NATIVE_MX_ARRAY* pa);
bool mxIsChar(const NATIVE_MX_ARRAY* pa);
bool mxIsLogical(const NATIVE_MX_ARRAY* pa);
bool mxIsSparse(const NATIVE_MX_ARRAY* pa);
bool mxIsEmpty(const NATIVE_MX_ARRAY* pa);

// Data.
double* mxGetPr(const NATIVE_MX_ARRAY* pa);
double* mxGetPi(const NATIVE_MX_ARRAY* pa);
mxLogical* mxGetLogicals(const NATIVE_MX_ARRAY* pa);
mxChar* mxGetChars(const NATIVE_MX_ARRAY* pa);
double mxGetScalar(const NATIVE_MX_ARRAY* pa);
int mxGetString(const NATIVE_MX_ARRAY* pa, char* buf, mwSize buflen);
mwIndex mxCalcSingleSubscript(const NATIVE_MX_ARRAY* pa, mwSize nsubs, const mwIndex* subs);

// Structs.
int mxGetNumberOfFields(const NATIVE_MX_ARRAY* pa);
const char* mxGetFieldNameByNumber(const NATIVE_MX_ARRAY* pa, int fieldnumber);
int mxGetFieldNumber(const NATIVE_MX_ARRAY* pa, const char* fieldname);
NATIVE_MX_ARRAY* mxGetField(const NATIVE_MX_ARRAY* pa, mwIndex index, const char* fieldname);
NATIVE_MX_ARRAY* mxGetFieldByNumber(const NATIVE_MX_ARRAY* pa, mwIndex index, int fieldnumber);
void mxSetField(NATIVE_MX_ARRAY* pa, mwIndex index, const char* fieldname, NATIVE_MX_ARRAY* value);
void mxSetFieldByNumber(NATIVE_MX_ARRAY* pa, mwIndex index, int fieldnumber,
                        NATIVE_MX_ARRAY* value);
NATIVE_MX_ARRAY* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** fieldnames);

// Cells.
NATIVE_MX_ARRAY* mxGetCell(const NATIVE_MX_ARRAY* pa, mwIndex index);

// Creation and destruction.
NATIVE_MX_ARRAY* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
NATIVE_MX_ARRAY* mxCreateDoubleScalar(double value);
NATIVE_MX_ARRAY* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid,
                                      mxComplexity complexity);
NATIVE_MX_ARRAY* mxCreateUninitNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid,
                                            mxComplexity complexity);
NATIVE_MX_ARRAY* mxCreateString(const char* str);
NATIVE_MX_ARRAY* mxDuplicateArray(const NATIVE_MX_ARRAY* pa);
void mxDestroyArray(NATIVE_MX_ARRAY* pa);

// Host services. The error calls never return to the gateway.
int mexPrintf(const char* fmt, ...) NATIVE_PRINTF_LIKE(1, 2);
[[noreturn]] void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...)
    NATIVE_PRINTF_LIKE(2, 3);
void mexWarnMsgIdAndTxt(const char* id, const char* fmt, ...) NATIVE_PRINTF_LIKE(2, 3);
int mexEvalString(const char* command);

}  // extern "C"

#undef NATIVE_PRINTF_LIKE

#endif  // NATIVE_MEX_H
