#pragma once

// A thread held to one core while in scope: the core the first holder
// started on, so that the rounds timed side by side share the core's load
// and clock; the thread's mask is given back after.

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

class OnOneCore {
public:
    OnOneCore()
    {
#if defined(__linux__)
        static const int core = sched_getcpu();
        pinned_ = core >= 0 && pthread_getaffinity_np(pthread_self(), sizeof(saved_), &saved_) == 0;
        if (pinned_) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(core, &one);
            pinned_ = pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
        }
#endif
    }
    ~OnOneCore()
    {
#if defined(__linux__)
        if (pinned_)
            pthread_setaffinity_np(pthread_self(), sizeof(saved_), &saved_);
#endif
    }
    OnOneCore(const OnOneCore&) = delete;
    OnOneCore& operator=(const OnOneCore&) = delete;

private:
#if defined(__linux__)
    cpu_set_t saved_;
    bool pinned_ = false;
#endif
};
