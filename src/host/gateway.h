#pragma once

// The boundary between the host and this toolbox. The host's error call leaves
// by a non-local jump that runs no C++ destructors, and a C++ exception that
// crossed mexFunction would take the host process down. So the gateway body
// runs inside a try; whatever it owns is released as the exception unwinds, and
// only then, with nothing left to release, is the host error raised.

#include <cstdio>
#include <exception>
#include <new>

#include "call.h"
#include "failure.h"

namespace host {

struct ErrorText {
    char id[128];
    char message[1024];
};

void describe(ErrorText& out, const char* function, std::exception_ptr caught);

template <class Body>
void runGateway(const char* function, int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs,
                Body body)
{
    ErrorText error;
    try {
        const Call call(function, nlhs, plhs, nrhs, prhs);
        body(call);
        return;
    } catch (...) {
        describe(error, function, std::current_exception());
    }
    mexErrMsgIdAndTxt(error.id, "%s", error.message);
}

}  // namespace host
