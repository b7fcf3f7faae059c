/*
 * Builds identifier and message once, each cut to its fixed buffer when too long.
 */
#include "failure.h"

#include <cstdio>

namespace host {

Failure::Failure(const char* function, const char* reason, const char* message)
{
    std::snprintf(id_, sizeof id_, "%s:%s", function, reason);
    std::snprintf(message_, sizeof message_, "%s: %s", function, message);
}

}  // namespace host
