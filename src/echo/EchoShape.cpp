// EchoShape(A): a deep copy of A, after printing its dimension count and the
// size of each dimension.

#include <cstdio>

#include "mex.h"

#include "../host/gateway.h"
#include "../host/message_text.h"

namespace {

// Sizes are printed through the host's own size type: a dimension beyond
// 2^31 prints as itself rather than wrapping.
void printLine(const char* format, std::size_t a, std::size_t b)
{
    char line[96];
    std::snprintf(line, sizeof line, format, a, b);
    mexPrintf("%s", line);
}

void echoShape(const host::Call& call)
{
    call.expectArguments(1, "A");
    call.expectResults(1);
    const mxArray* A = call.argument(0);
    if (!host::hostCanCopy(A)) {
        char cls[96];
        host::shortName(cls, sizeof cls, mxGetClassName(A));
        call.fail("notCopyable", "argument 1 (A) is an object of class %s, which the host cannot "
                  "copy (an old-style class, made by class() in an @%s folder)", cls, cls);
    }
    host::Owned copy(host::hostArray([A] { return mxDuplicateArray(A); }));
    const std::size_t d = static_cast<std::size_t>(mxGetNumberOfDimensions(A));
    const mwSize* sizes = mxGetDimensions(A);
    printLine("numDimensions = %zu \n", d, 0);
    for (std::size_t k = 0; k < d; ++k)
        printLine("numElements[%zu] = %zu \n", k, static_cast<std::size_t>(sizes[k]));
    call.setResult(0, std::move(copy));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("EchoShape", nlhs, plhs, nrhs, prhs, echoShape);
}
