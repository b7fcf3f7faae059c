#pragma once

// The context of one host call: which function is running (for error
// identifiers and messages), its arguments and its result slots.

#include <cstdarg>
#include <memory>

#include "mex.h"

#include "../core/index.h"
#include "failure.h"

namespace host {

using bloch::Index;

struct Destroy {
    void operator()(mxArray* a) const { mxDestroyArray(a); }
};
// An array this call made and still owns; it is destroyed unless handed to the
// host through a result slot, so a rejected call leaves nothing behind.
using Owned = std::unique_ptr<mxArray, Destroy>;

class Call {
public:
    Call(const char* function, int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs);

    const char* function() const { return function_; }

    // Rejects the call: raises Failure("Function:reason", "Function: <message>").
    [[noreturn]] void fail(const char* reason, const char* format, ...) const
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;

    // Checks the argument count against what the function takes and the result
    // count against what it gives; `names` lists the arguments for messages.
    void expectArguments(int needed, const char* names) const;
    void expectResults(int most) const;

    const mxArray* argument(int k) const { return prhs_[k]; }
    int arguments() const { return nrhs_; }

    // The host gives max(nlhs, 1) slots; a result beyond them is dropped.
    int slots() const { return nlhs_ > 0 ? nlhs_ : 1; }
    void setResult(int k, Owned value) const;

private:
    const char* function_;
    int nlhs_;
    mxArray** plhs_;
    int nrhs_;
    const mxArray** prhs_;
};

// Allocation that the host cannot see fails as std::bad_alloc, which the
// gateway boundary turns into "Function:outOfMemory".
mxArray* checkedArray(mxArray* made);

}  // namespace host
