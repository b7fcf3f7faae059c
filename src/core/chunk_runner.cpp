#include "chunk_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "simd/ensemble_blocks.h"
#include "worker_pool.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace bloch {

Index spinsPerChunk(Index N)
{
    const Index work = Index(1) << 18;  // spin-steps
    const Index most = 8192;
    Index chunk = Index(simd::kMaxLanes) * simd::kBlocksAtOnce;
    while (chunk * 2 <= most && chunk * 2 * (N > 0 ? N : 1) <= work)
        chunk *= 2;
    return chunk;
}

Index spinsPerChunk(Index N, Index C)
{
    const Index most = 4;
    return spinsPerChunk(N) * (C < 1 ? 1 : C < most ? C : most);
}

ChunkPlan::ChunkPlan(Index n, Index N, Index least)
{
    const Index group = Index(simd::kMaxLanes) * simd::kBlocksAtOnce;
    const Index share = 64;  // the part of the spins left that a chunk takes
    const Index work = Index(1) << 24;  // spin-steps
    least = least < 1 ? group : (least + group - 1) / group * group;
    Index most = 8192 / group * group;
    while (most > least && most * (N > 0 ? N : 1) > work)
        most -= group;
    if (most < least)
        most = least;
    // No chunk smaller than a 64th of all spins either, up to four groups:
    // the kernel shares each pass's rows among the groups of a call (a
    // quarter of one group's cost with four), and the threads still share
    // 64 chunks or more evenly.
    const Index floor = std::max(least, std::min(4 * group, n / share / group * group));
    if (most < floor)
        most = floor;
    starts_.push_back(0);
    for (Index left = n; left > 0;) {
        Index size = (left / share + group - 1) / group * group;
        size = size < floor ? floor : size > most ? most : size;
        size = size < left ? size : left;
        starts_.push_back(starts_.back() + size);
        left -= size;
    }
}

unsigned usableCores()
{
#if defined(__linux__)
    // The affinity mask, which a container, a batch scheduler or taskset may
    // have narrowed to fewer cores than the machine has.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

unsigned threadsFor(unsigned requested, Index chunks)
{
    unsigned threads = requested == 0 ? usableCores() : requested;
    if (threads > chunks)
        threads = chunks > 0 ? static_cast<unsigned>(chunks) : 1;
    return threads;
}

namespace {

// The shared state of one run: the next chunk to hand out, how many are done,
// and the first failure.
class ChunkQueue {
public:
    ChunkQueue(Index chunks, const ChunkWork& work) : chunks_(chunks), work_(work) {}

    // Takes and runs one chunk; false when none is left or the run is stopping.
    bool runOne(bool onCallingThread)
    {
        if (stopping_.load())
            return false;
        const Index c = next_.fetch_add(1);
        if (c >= chunks_)
            return false;
        try {
            work_(c, onCallingThread);
        } catch (...) {
            fail(std::current_exception());
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        doneChanged_.notify_all();
        return true;
    }

    void drain()
    {
        while (runOne(false)) {
        }
    }

    void fail(std::exception_ptr e)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_)
            failure_ = e;
        stopping_.store(true);
    }

    void stop() { stopping_.store(true); }
    bool stopping() const { return stopping_.load(); }

    // Waits until every chunk handed out is done, or `wait` has passed;
    // true when nothing is left to do.
    bool waitFinished(std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        doneChanged_.wait_for(lock, wait, [&] { return finishedLocked(); });
        return finishedLocked();
    }

    double fractionDone()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return chunks_ == 0 ? 1.0 : static_cast<double>(done_) / static_cast<double>(chunks_);
    }

    std::exception_ptr failure()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return failure_;
    }

private:
    bool finishedLocked() const
    {
        const Index handed = next_.load() < chunks_ ? next_.load() : chunks_;
        return done_ == handed && (handed == chunks_ || stopping_.load());
    }

    const Index chunks_;
    const ChunkWork& work_;
    std::atomic<Index> next_{0};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable doneChanged_;
    Index done_ = 0;
    std::exception_ptr failure_;
};

// Threads started for one call and joined on the way out, whichever way that
// is: what a call uses while the kept workers are busy with another.
struct FreshWorkers {
    ChunkQueue& queue;
    std::vector<std::thread> threads;

    FreshWorkers(ChunkQueue& q, unsigned helpers) : queue(q)
    {
        threads.reserve(helpers);
        for (unsigned t = 0; t < helpers && !queue.stopping(); ++t) {
            try {
                threads.emplace_back([this] { queue.drain(); });
            } catch (...) {
                break;  // (no thread, or no memory for one) the threads that did start,
                        // and this one, carry the rest
            }
        }
    }
    ~FreshWorkers()
    {
        queue.stop();
        for (std::thread& t : threads)
            t.join();
    }
};

// Not on Windows: there a library's static objects are destroyed under the
// loader's lock, which every thread takes on its way out, so joining kept
// workers while the library is unloaded would never end.
#if defined(_WIN32)
std::atomic<bool> keptWorkers{false};
#else
std::atomic<bool> keptWorkers{true};
#endif

// The kept workers' share of one call, or fresh threads where they are busy.
// On the way out no new chunk starts (the body runs before the members go),
// and every helper has left the queue.
class Helpers {
public:
    Helpers(ChunkQueue& queue, unsigned helpers, bool keep)
        : queue_(queue), call_(chunkWorkers(), keep ? helpers : 0, {drain, &queue})
    {
        if (helpers > 0 && (call_.busy() || !keep))
            fresh_.emplace(queue, helpers);
    }
    ~Helpers() { queue_.stop(); }

private:
    static void drain(void* queue) { static_cast<ChunkQueue*>(queue)->drain(); }

    ChunkQueue& queue_;
    WorkerPool::Call call_;
    std::optional<FreshWorkers> fresh_;
};

}  // namespace

void keepWorkers(bool keep) { keptWorkers.store(keep); }

void runChunks(Index chunks, unsigned threads, const ChunkWork& work, const RunHooks& hooks)
{
    ChunkQueue queue(chunks, work);
    bool stopped = false;
    const auto poll = [&] {
        if (!stopped && hooks.stop.shouldStop()) {
            stopped = true;
            queue.stop();
        }
        if (hooks.progress)
            hooks.progress(queue.fractionDone());
    };
    // Asked once before any work: an interrupt already pending stops the run
    // before it starts, and one that comes during the run is seen by the
    // last check at the latest, however the chunks fall among the threads
    // (on a busy machine the workers may take them all).
    poll();
    if (!queue.stopping()) {
        const Helpers helpers(queue, threads > 1 ? threads - 1 : 0, keptWorkers.load());
        // The calling thread's share, then its watch over the others' last
        // chunks; it polls between chunks, so a chunk's few milliseconds bound
        // how late an interrupt is seen.
        while (queue.runOne(true))
            poll();
        while (!queue.waitFinished(std::chrono::milliseconds(20)))
            poll();
        poll();
    }
    if (std::exception_ptr failure = queue.failure())
        std::rethrow_exception(failure);
    if (stopped)
        throw Interrupted();
}

}  // namespace bloch
