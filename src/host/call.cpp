/*
 * Carries out the exits of a host call. Rejections are formatted here and leave as a thrown
 * Failure, while a warning goes to the host and the call continues. The count checks reject
 * through the same fail(). Ownership of a result passes to the host only in setResult, and null
 * arrays become std::bad_alloc in checkedArray.
 */
#include "call.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <new>

namespace host {

Call::Call(const char* function, int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs)
    : function_(function), nlhs_(nlhs), plhs_(plhs), nrhs_(nrhs), prhs_(prhs)
{
}

void Call::fail(const char* reason, const char* format, ...) const
{
    // Longer text is cut at 895 characters, which leaves room in Failure's 1024-byte message for
    // the function name and ": ".
    char message[896];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    throw Failure(function_, reason, message);
}

void Call::warn(const char* reason, const char* format, ...) const
{
    char message[896];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    char id[128];
    std::snprintf(id, sizeof id, "%s:%s", function_, reason);
#if defined(HOST_PREFIXES_ERRORS)
    // Octave puts "Function: " before warnings as before errors.
    mexWarnMsgIdAndTxt(id, "%s", message);
#else
    mexWarnMsgIdAndTxt(id, "%s: %s", function_, message);
#endif
}

void Call::expectArguments(int needed, const char* names) const
{
    if (nrhs_ != needed)
        fail("nargin", "%d argument%s needed (%s), %d given", needed,
             needed == 1 ? " is" : "s are", names, nrhs_);
}

void Call::expectResults(int most) const
{
    if (nlhs_ > most)
        fail("nargout", "gives at most %d result%s, %d requested", most, most == 1 ? "" : "s",
             nlhs_);
}

void Call::setResult(int k, Owned value) const
{
    // release() gives up ownership only when a slot takes the array; otherwise `value` still owns
    // it and destroys it on return.
    if (k < slots())
        plhs_[k] = value.release();
}

bool hostCanCopy(const mxArray* value)
{
#if defined(HOST_OCTAVE)
    if (mxGetClassID(value) != mxUNKNOWN_CLASS)
        return true;
    try {
        mxDestroyArray(checkedArray(mxDuplicateArray(value)));
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the class, so it must not be answered with
        // false like the other copy errors below.
        throw;
    } catch (const std::exception&) {
        return false;
    }
#else
    (void)value;
#endif
    return true;
}

bool isAllocationFailure(const char* text)
{
    // Octave: "failed to allocate N bytes of memory", "out of memory or
    // dimension too large for Octave's index type", "memory exhausted".
    for (const char* words : {"failed to allocate", "out of memory", "memory exhausted"})
        if (std::strstr(text, words) != nullptr)
            return true;
    return false;
}

mxArray* checkedArray(mxArray* made)
{
    if (made == nullptr)
        throw std::bad_alloc();
    return made;
}

}  // namespace host
