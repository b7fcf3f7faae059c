#pragma once

// Threads kept from one call to the next, so that a short threaded call does
// not pay for starting and joining its threads (some 30 microseconds a thread
// on a lightly loaded machine, a fifth of a 2 ms call on 15 threads, and
// milliseconds where the cores are all busy). A call hands one task to as
// many workers as it wants. The task is one that runs until the call's work
// is all handed out (take work until none is left): the workers that wake
// before that join in, those that wake after it find no need of them, and the
// call waits only for those that are in the task, so it may live on the
// caller's stack; a worker the scheduler wakes late costs the call nothing.
//
// The workers are joined when the pool is destroyed. The pool of the chunk
// runner is a static object of the library, so that happens when the library
// is unloaded (a host clearing its extensions) or at process exit: a worker
// still waiting in the library's code after the library's pages are gone
// would crash the host, and a worker that ended itself after an idle time
// would still run the library's code on its way out. Idle workers sleep on a
// condition variable and hold nothing but their stacks.

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace bloch {

class WorkerPool {
public:
    // What the workers of one call run: run(context), which must not throw.
    struct Task {
        void (*run)(void* context);
        void* context;
    };

    WorkerPool() = default;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // One call's use of the pool: offers the task to up to `helpers` workers
    // (starting those that do not exist yet; a thread that cannot be started
    // leaves fewer; none asked, none used) and, on destruction, withdraws the
    // offer and waits until every worker that took it has left it. A pool
    // already in a call (entered from one of its own tasks, or from another
    // thread) lends none: helpers() is 0 and busy() true.
    class Call {
    public:
        Call(WorkerPool& pool, unsigned helpers, Task task);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        bool busy() const { return busy_; }
        unsigned helpers() const { return helpers_; }  // workers offered the task

    private:
        WorkerPool& pool_;
        bool busy_ = false;
        bool engaged_ = false;  // this call holds the pool
        unsigned helpers_ = 0;
    };

    // Workers started so far (they stay until the pool ends).
    unsigned workers();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;  // a task posted, or the pool ending
    std::condition_variable left_;  // the last worker of a call left its task
    std::vector<std::thread> threads_;
    Task task_{nullptr, nullptr};
    unsigned tickets_ = 0;  // workers the current task may still take
    unsigned inside_ = 0;   // workers in the task
    bool busy_ = false;
    bool ending_ = false;
};

// The workers the chunk runner hands its chunks to: one pool for the library.
WorkerPool& chunkWorkers();

}  // namespace bloch
