/*
 * Turns a host array's class and dimensions, or a name, into short text for error messages,
 * written into the caller's buffer and cut to fit it.
 */
#include "message_text.h"

#include <cstdio>
#include <cstring>

namespace host {

void describeClass(char* out, std::size_t size, const mxArray* a)
{
    std::snprintf(out, size, "%s%s", mxIsSparse(a) ? "sparse " : "", mxGetClassName(a));
}

void describeSize(char* out, std::size_t size, const mxArray* a)
{
    const std::size_t d = static_cast<std::size_t>(mxGetNumberOfDimensions(a));
    const mwSize* dims = mxGetDimensions(a);
    std::size_t used = 0;
    out[0] = '\0';
    // snprintf returns the length it wanted, so a cut write moves `used` to `size` or beyond and
    // ends the loop before `size - used` could wrap around.
    for (std::size_t k = 0; k < d && used < size; ++k)
        used += static_cast<std::size_t>(std::snprintf(out + used, size - used, "%s%zu",
                                                       k == 0 ? "" : " x ",
                                                       static_cast<std::size_t>(dims[k])));
}

void shortName(char* out, std::size_t size, const char* name, std::size_t most)
{
    const std::size_t length = std::strlen(name);
    if (length <= most) {
        std::snprintf(out, size, "%s", name);
        return;
    }
    // Back off over UTF-8 continuation bytes (10xxxxxx) to the start of the
    // character that would be cut.
    std::size_t keep = most;
    // With most = 2 and the bytes 61 C3 A9 62, byte 2 is a continuation, so keep drops to 1 and
    // the result is "a...".
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    std::snprintf(out, size, "%.*s...", static_cast<int>(keep), name);
}

}  // namespace host
