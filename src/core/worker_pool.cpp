#include "worker_pool.h"

namespace bloch {

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

unsigned WorkerPool::workers()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<unsigned>(threads_.size());
}

void WorkerPool::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return tickets_ > 0 || ending_; });
        if (tickets_ == 0)
            return;
        --tickets_;
        ++inside_;
        const Task task = task_;
        lock.unlock();
        task.run(task.context);
        lock.lock();
        // Back from the task: the call's work is all handed out, and a
        // worker that starts it now would find none.
        tickets_ = 0;
        if (--inside_ == 0)
            left_.notify_all();
    }
}

WorkerPool::Call::Call(WorkerPool& pool, unsigned helpers, Task task) : pool_(pool)
{
    if (helpers == 0)
        return;
    bool all = false;
    {
        std::lock_guard<std::mutex> lock(pool.mutex_);
        if (pool.busy_ || pool.ending_) {
            busy_ = true;
            return;
        }
        pool.busy_ = true;
        engaged_ = true;
        while (pool.threads_.size() < helpers) {
            try {
                pool.threads_.emplace_back(&WorkerPool::work, &pool);
            } catch (...) {
                break;  // (no thread, or no memory for one) those started, and the
                        // calling thread, carry the rest
            }
        }
        const unsigned workers = static_cast<unsigned>(pool.threads_.size());
        helpers_ = helpers < workers ? helpers : workers;
        all = helpers_ == workers;
        pool.task_ = task;
        pool.tickets_ = helpers_;
    }
    // Wakes as many workers as have tickets; one that wakes late, once the
    // call is over, finds none left and sleeps again.
    if (all)
        pool.wake_.notify_all();
    else
        for (unsigned k = 0; k < helpers_; ++k)
            pool.wake_.notify_one();
}

WorkerPool::Call::~Call()
{
    if (!engaged_)
        return;
    std::unique_lock<std::mutex> lock(pool_.mutex_);
    pool_.tickets_ = 0;  // the workers not yet started are not waited for
    pool_.left_.wait(lock, [&] { return pool_.inside_ == 0; });
    pool_.task_ = {nullptr, nullptr};
    pool_.busy_ = false;
}

WorkerPool& chunkWorkers()
{
    static WorkerPool pool;
    return pool;
}

}  // namespace bloch
