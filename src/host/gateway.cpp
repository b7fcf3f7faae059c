#include "gateway.h"

#include <cstring>
#include <stdexcept>

#include "../core/field_range.h"

namespace host {

namespace {
// Octave's error call puts "Function: " before the message itself; MATLAB's
// does not. Either way the user reads "Function: message" once.
#if defined(HOST_PREFIXES_ERRORS)
const bool kHostPrefixes = true;
#else
const bool kHostPrefixes = false;
#endif

void copyMessage(ErrorText& out, const char* function, const char* full)
{
    const std::size_t prefix = std::strlen(function) + 2;
    const bool ours = std::strncmp(full, function, prefix - 2) == 0 && full[prefix - 2] == ':';
    std::snprintf(out.message, sizeof out.message, "%s", kHostPrefixes && ours ? full + prefix : full);
}
}  // namespace

void describe(ErrorText& out, const char* function, std::exception_ptr caught)
{
    const char* reason = "internal";
    const char* text = "internal error";
    try {
        std::rethrow_exception(caught);
    } catch (const Failure& f) {
        std::snprintf(out.id, sizeof out.id, "%s", f.id());
        copyMessage(out, function, f.what());
        return;
    } catch (const bloch::RangeError& e) {
        reason = e.reason();
        text = e.what();
    } catch (const std::bad_alloc&) {
        reason = "outOfMemory";
        text = "out of memory";
    } catch (const std::length_error&) {  // a scratch row larger than memory can hold
        reason = "outOfMemory";
        text = "out of memory";
    } catch (const std::exception& e) {
        text = e.what();
        // A host error that already names the function (Octave's do) is
        // not named twice.
        const std::size_t named = std::strlen(function);
        if (std::strncmp(text, function, named) == 0 && std::strncmp(text + named, ": ", 2) == 0)
            text += named + 2;
    } catch (...) {
    }
    std::snprintf(out.id, sizeof out.id, "%s:%s", function, reason);
    char full[sizeof out.message];
    std::snprintf(full, sizeof full, "%s: %s", function, text);
    copyMessage(out, function, full);
}

void describeInterrupt(ErrorText& out, const char* function)
{
    std::snprintf(out.id, sizeof out.id, "%s:interrupted", function);
    char full[sizeof out.message];
    std::snprintf(full, sizeof full, "%s: interrupted", function);
    copyMessage(out, function, full);
}

}  // namespace host
