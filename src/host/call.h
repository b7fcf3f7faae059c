#pragma once

// The context of one host call: which function is running (for error
// identifiers and messages), its arguments and its result slots.

#include <cstdarg>
#include <exception>
#include <memory>
#include <new>

#include "mex.h"

#include "../core/index.h"
#include "failure.h"
#include "numeric_data.h"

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

    // A host warning "Function:reason", which the user can turn off by its
    // identifier (warning('off', id)); the call goes on.
    void warn(const char* reason, const char* format, ...) const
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

    // Where rows gathered out of the host's arrays live until the call ends.
    GatheredRows& gathered() const { return gathered_; }

private:
    const char* function_;
    int nlhs_;
    mxArray** plhs_;
    int nrhs_;
    const mxArray** prhs_;
    mutable GatheredRows gathered_;
};

// Allocation that the host cannot see fails as std::bad_alloc, which the
// gateway boundary turns into "Function:outOfMemory".
mxArray* checkedArray(mxArray* made);

// Whether the host can copy `value` (mxDuplicateArray). Octave copies an
// object of an old-style class (@name folder, made by class()) that it must
// hand over as it stands only by converting it, which it cannot do: the copy
// fails, half made. Such a value is one whose class the mx layer does not
// know; a trial copy of it tells (a classdef object, say, copies). Asked
// before the copy that would fail, so that the call can say what it is.
bool hostCanCopy(const mxArray* value);

// Whether a host error's text reports an allocation it could not make.
bool isAllocationFailure(const char* text);

// A host array made by `make` (mxCreateDoubleMatrix, mxDuplicateArray, ...).
// The host reports an allocation it cannot make in its own way: a null
// pointer, or (Octave) its own error, which reaches this code as a C++
// exception. Either leaves here as std::bad_alloc, so that every result the
// host cannot allocate fails as "Function:outOfMemory"; any other host error
// goes on as it came.
template <class Make>
mxArray* hostArray(Make make)
{
    mxArray* made = nullptr;
    try {
        made = make();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        if (isAllocationFailure(e.what()))
            throw std::bad_alloc();
        throw;
    }
    return checkedArray(made);
}

}  // namespace host
