#include "sequence_error.h"

#include "sequence_file.h"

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

void expectMemory(const Limits& limits, const std::string& file, long line, double bytes,
                  const char* what)
{
    if (!(bytes > static_cast<double>(limits.memoryBytes)))
        return;
    fail("tooLarge", file, line, "%s need %.3g GB of memory, more than the %.3g GB this process "
         "may take (what the machine has free, or what the process's address-space or data limit "
         "leaves); the option 'MaxMemory' sets another bound", what, bytes * 1e-9,
         static_cast<double>(limits.memoryBytes) * 1e-9);
}

}  // namespace bloch::pulseq
