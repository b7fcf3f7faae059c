#include "sequence_error.h"

#include <cstdarg>
#include <cstdio>

namespace bloch::pulseq {

void fail(const char* reason, const std::string& file, long line, const char* format, ...)
{
    char text[640];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A file name is the user's text of any length: only its first 200
    // bytes go into the message.
    char message[1000];
    if (line > 0)
        std::snprintf(message, sizeof message, "file '%.200s', line %ld: %s", file.c_str(), line,
                      text);
    else
        std::snprintf(message, sizeof message, "file '%.200s': %s", file.c_str(), text);
    throw SequenceError(reason, message);
}

}  // namespace bloch::pulseq
