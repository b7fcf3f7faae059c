#pragma once

// A stop check that counts how often it is asked, and says "stop" once it has
// been asked `after` times: to see where a long loop asks, and that it ends
// there.

#include "core/stop_check.h"

namespace fixtures {

struct CountingStop {
    long asked = 0;
    long after = -1;  // never
    static bool poll(void* self)
    {
        CountingStop& c = *static_cast<CountingStop*>(self);
        const long k = c.asked++;
        return c.after >= 0 && k >= c.after;
    }
    bloch::StopCheck check() { return bloch::StopCheck(poll, this); }
};

}  // namespace fixtures
