#include "worker_pool.h"

#include <system_error>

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

void WorkerPool::work(unsigned id, std::uint64_t seen)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const auto posted = [&] { return round_ != seen && id < wanted_; };
        wake_.wait(lock, [&] { return posted() || ending_; });
        if (!posted())
            return;
        seen = round_;
        const Task task = task_;
        lock.unlock();
        task.run(task.context);
        lock.lock();
        if (--inside_ == 0)
            left_.notify_all();
    }
}

WorkerPool::Call::Call(WorkerPool& pool, unsigned helpers, Task task) : pool_(pool)
{
    if (helpers == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(pool.mutex_);
        if (pool.busy_ || pool.ending_) {
            busy_ = true;
            return;
        }
        pool.busy_ = true;
        engaged_ = true;
        // A worker started now has not seen this round, and takes it.
        while (pool.threads_.size() < helpers) {
            const unsigned id = static_cast<unsigned>(pool.threads_.size());
            try {
                pool.threads_.emplace_back(&WorkerPool::work, &pool, id, pool.round_);
            } catch (const std::system_error&) {
                break;  // those started, and the calling thread, carry the rest
            }
        }
        helpers_ = helpers < pool.threads_.size() ? helpers : static_cast<unsigned>(pool.threads_.size());
        if (helpers_ == 0)
            return;
        ++pool.round_;
        pool.task_ = task;
        pool.wanted_ = helpers_;
        pool.inside_ = helpers_;
    }
    pool.wake_.notify_all();
}

WorkerPool::Call::~Call()
{
    if (!engaged_)
        return;
    std::unique_lock<std::mutex> lock(pool_.mutex_);
    pool_.left_.wait(lock, [&] { return pool_.inside_ == 0; });
    pool_.wanted_ = 0;
    pool_.task_ = {nullptr, nullptr};
    pool_.busy_ = false;
}

WorkerPool& chunkWorkers()
{
    static WorkerPool pool;
    return pool;
}

}  // namespace bloch
