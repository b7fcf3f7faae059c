#pragma once

#include <exception>

namespace host {

// A rejected call: carries the host error identifier ("Function:reason") and
// the message, in fixed buffers so that raising it later allocates nothing.
class Failure : public std::exception {
public:
    Failure(const char* function, const char* reason, const char* message);
    const char* what() const noexcept override { return message_; }
    const char* id() const noexcept { return id_; }

private:
    char id_[128];
    char message_[1024];
};

}  // namespace host
