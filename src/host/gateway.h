#pragma once

// The boundary between the host and this toolbox. The host's error call leaves
// by a non-local jump that runs no C++ destructors, and a C++ exception that
// crossed mexFunction would take the host process down. So the gateway body
// runs inside a try; whatever it owns is released as the exception unwinds, and
// only then, with nothing left to release, is the host error raised.

#include <cstdio>
#include <exception>
#include <new>

#include "../core/stop_check.h"
#include "call.h"
#include "failure.h"
#include "interrupt.h"

namespace host {

struct ErrorText {
    char id[128];
    char message[1024];
};

void describe(ErrorText& out, const char* function, std::exception_ptr caught);
// "Function:interrupted", for a host whose interrupt handling leaves it to us.
void describeInterrupt(ErrorText& out, const char* function);

template <class Body>
void runGateway(const char* function, int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs,
                Body body)
{
    ErrorText error;
    bool interrupted = false;
    try {
        const Call call(function, nlhs, plhs, nrhs, prhs);
        body(call);
        return;
    } catch (const bloch::Interrupted&) {
        interrupted = true;
    } catch (...) {
        describe(error, function, std::current_exception());
    }
    if (interrupted) {
        raiseInterrupt();
        describeInterrupt(error, function);
    }
    mexErrMsgIdAndTxt(error.id, "%s", error.message);
}

}  // namespace host
