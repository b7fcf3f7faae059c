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

namespace {

// An amount of memory in the largest unit of 1000s that leaves a figure of
// 1 or more: "1.14 kB", "80 MB", "160 GB"; "0 bytes".
void formatBytes(char* out, std::size_t size, double bytes)
{
    static const char* const units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
    int u = 0;
    while (u < 6 && bytes >= 1000.0) {
        bytes /= 1000.0;
        ++u;
    }
    std::snprintf(out, size, "%.3g %s", bytes, units[u]);
}

}  // namespace

void expectMemory(const Limits& limits, const std::string& file, long line, double bytes,
                  const char* what)
{
    if (!(bytes > static_cast<double>(limits.memoryBytes)))
        return;
    char need[32], bound[32];
    formatBytes(need, sizeof need, bytes);
    formatBytes(bound, sizeof bound, static_cast<double>(limits.memoryBytes));
    fail("tooLarge", file, line, "%s need %s of memory, more than the %s this read may hold (by "
         "default the machine's memory, its control group's limit, or what the process's "
         "address-space or data limit leaves, and never less than 64 MB); the option "
         "'MaxMemory' sets another bound", what, need, bound);
}

}  // namespace bloch::pulseq
