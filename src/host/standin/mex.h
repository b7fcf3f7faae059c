// Stand-in for the host's mx/mex C API, so gateways can be linked into
// GoogleTest binaries and called without MATLAB or Octave.
//
// This header only declares what the real API declares, with the same
// names and signatures, so a gateway that builds against it builds against
// the real host too. Test-only extras live in harness.h; nothing here may
// hint at them. It deliberately pulls in no standard headers beyond
// <cstddef>: a gateway that leans on a header the real mex.h happens to
// include should fail here rather than on someone else's machine.
//
// Behaviour is that of the documented 64-bit-index, separate-complex
// (non-interleaved) API, with the stand-in stricter wherever the real host
// would corrupt memory or behave arbitrarily: such misuse raises a host
// error with an id beginning "standin:".
#ifndef STANDIN_MEX_H
#define STANDIN_MEX_H

#ifndef __cplusplus
#error "the stand-in host supports C++ gateways only"
#endif

#include <cstddef>

#if defined(__GNUC__)
#define STANDIN_PRINTF_LIKE(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define STANDIN_PRINTF_LIKE(fmt, first)
#endif

extern "C" {

typedef struct mxArray_tag mxArray;

typedef std::size_t mwSize;
typedef std::size_t mwIndex;
typedef std::ptrdiff_t mwSignedIndex;
typedef char16_t mxChar;
typedef bool mxLogical;

enum mxComplexity { mxREAL = 0, mxCOMPLEX = 1 };

enum mxClassID {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxVOID_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
    mxFUNCTION_CLASS
};

// Each gateway defines this; the stand-in never does.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// Queries.
std::size_t mxGetNumberOfElements(const mxArray* pa);
std::size_t mxGetM(const mxArray* pa);
std::size_t mxGetN(const mxArray* pa);
mwSize mxGetNumberOfDimensions(const mxArray* pa);
const mwSize* mxGetDimensions(const mxArray* pa);
mxClassID mxGetClassID(const mxArray* pa);
const char* mxGetClassName(const mxArray* pa);
bool mxIsDouble(const mxArray* pa);
bool mxIsSingle(const mxArray* pa);
bool mxIsComplex(const mxArray* pa);
bool mxIsStruct(const mxArray* pa);
bool mxIsCell(const mxArray* pa);
bool mxIsChar(const mxArray* pa);
bool mxIsLogical(const mxArray* pa);
bool mxIsNumeric(const mxArray* pa);
bool mxIsSparse(const mxArray* pa);
bool mxIsEmpty(const mxArray* pa);

// Data.
double* mxGetPr(const mxArray* pa);
double* mxGetPi(const mxArray* pa);
void* mxGetData(const mxArray* pa);
void* mxGetImagData(const mxArray* pa);
mxLogical* mxGetLogicals(const mxArray* pa);
mxChar* mxGetChars(const mxArray* pa);
double mxGetScalar(const mxArray* pa);
int mxGetString(const mxArray* pa, char* buf, mwSize buflen);
mwIndex mxCalcSingleSubscript(const mxArray* pa, mwSize nsubs, const mwIndex* subs);

// Structs.
int mxGetNumberOfFields(const mxArray* pa);
const char* mxGetFieldNameByNumber(const mxArray* pa, int fieldnumber);
int mxGetFieldNumber(const mxArray* pa, const char* fieldname);
mxArray* mxGetField(const mxArray* pa, mwIndex index, const char* fieldname);
mxArray* mxGetFieldByNumber(const mxArray* pa, mwIndex index, int fieldnumber);
void mxSetField(mxArray* pa, mwIndex index, const char* fieldname, mxArray* value);
void mxSetFieldByNumber(mxArray* pa, mwIndex index, int fieldnumber, mxArray* value);
int mxAddField(mxArray* pa, const char* fieldname);
mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** fieldnames);
mxArray* mxCreateStructArray(mwSize ndim, const mwSize* dims, int nfields,
                             const char** fieldnames);

// Cells.
mxArray* mxGetCell(const mxArray* pa, mwIndex index);
void mxSetCell(mxArray* pa, mwIndex index, mxArray* value);
mxArray* mxCreateCellMatrix(mwSize m, mwSize n);
mxArray* mxCreateCellArray(mwSize ndim, const mwSize* dims);

// Creation and destruction.
mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
mxArray* mxCreateDoubleScalar(double value);
mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classid,
                               mxComplexity complexity);
mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid,
                              mxComplexity complexity);
mxArray* mxCreateString(const char* str);
mxArray* mxCreateLogicalScalar(mxLogical value);
mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n);
mxArray* mxDuplicateArray(const mxArray* pa);
void mxDestroyArray(mxArray* pa);

// Host services. The error calls never return to the gateway.
int mexPrintf(const char* fmt, ...) STANDIN_PRINTF_LIKE(1, 2);
[[noreturn]] void mexErrMsgTxt(const char* message);
[[noreturn]] void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...)
    STANDIN_PRINTF_LIKE(2, 3);
void mexWarnMsgIdAndTxt(const char* id, const char* fmt, ...) STANDIN_PRINTF_LIKE(2, 3);
// Evaluates nothing: the stand-in has no interpreter; returns 0 (success).
int mexEvalString(const char* command);

}  // extern "C"

#undef STANDIN_PRINTF_LIKE

#endif  // STANDIN_MEX_H
