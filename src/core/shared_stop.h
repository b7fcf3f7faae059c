#pragma once

// A stop check that worker threads may ask: an echo of the calling thread's.

#include <atomic>

#include "stop_check.h"

namespace bloch {

// The calling thread's check, and the workers' echo of it: once the host has
// said stop on the calling thread, the workers' check says so too, so that
// their chunks end at their next check instead of running to their end. The
// workers read only this flag, never the host.
class SharedStop {
public:
    explicit SharedStop(const StopCheck& host) : host_(host) {}

    StopCheck onCallingThread() { return StopCheck(askHost, this); }
    StopCheck onWorker() { return StopCheck(askFlag, this); }

private:
    static bool askHost(void* self)
    {
        SharedStop& s = *static_cast<SharedStop*>(self);
        if (s.host_.shouldStop())
            s.asked_.store(true);
        return s.asked_.load();
    }
    static bool askFlag(void* self) { return static_cast<SharedStop*>(self)->asked_.load(); }

    const StopCheck& host_;
    std::atomic<bool> asked_{false};
};

}  // namespace bloch
