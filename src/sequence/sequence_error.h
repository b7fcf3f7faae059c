#pragma once

// A sequence file that cannot be played: the reason (the last part of the
// error identifier, e.g. "undefinedId") and a message that names the file,
// the line and what is wrong with it.

#include <exception>
#include <string>

namespace bloch::pulseq {

class SequenceError : public std::exception {
public:
    SequenceError(const char* reason, std::string message)
        : reason_(reason), message_(std::move(message))
    {
    }
    const char* reason() const noexcept { return reason_.c_str(); }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string reason_;
    std::string message_;
};

// Raises SequenceError(reason, "file '<file>', line <line>: <text>"); a line
// of 0 leaves the line out.
[[noreturn]] void fail(const char* reason, const std::string& file, long line, const char* format,
                       ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;

}  // namespace bloch::pulseq
