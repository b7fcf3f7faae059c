#include "ensemble_run.h"

#include "field_range.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace bloch {

namespace {

template <class T>
void copyRange(std::vector<T>& to, Index at, const std::vector<T>& from, Index first, Index count)
{
    std::copy(from.begin() + first, from.begin() + first + count, to.begin() + at);
}

// The M vectors that a simulation changes.
template <class F>
void forEachM(SpinArrays& a, const SpinArrays& b, F f)
{
    f(a.Mx, b.Mx);
    f(a.My, b.My);
    f(a.Mz, b.Mz);
    if (!a.complexM.empty()) {
        f(a.Mix, b.Mix);
        f(a.Miy, b.Miy);
        f(a.Miz, b.Miz);
    }
}

// The signal rows of one chunk, or of several chunks summed: the call's own
// rows for the first chunk, rows of their own for the others.
struct PartialSignal {
    double* re = nullptr;
    double* im = nullptr;
    std::vector<double> ownRe, ownIm;  // empty for the call's rows
};

// The chunks' signals summed pairwise along a tree fixed by the chunk count:
// node (level, j) is the sum of chunks [j*2^level, (j+1)*2^level), the sum of
// its two children, or its one child where the level holds an odd count. A
// node's sum is formed by the thread that delivers the second of its
// children, outside the lock, and a + b rounds as b + a; so the total is the
// same to the bit whichever thread carries which chunk, and however many
// there are. Pairwise, the rounding error grows with log2(chunks) rather than
// with the chunk count, as a sum in chunk order does.
//
// Chunk 0 adds straight into the call's rows, and every sum lands in its
// left child's rows, so the root is the call's rows and no last copy is
// needed. Rows that a sum has taken in go back to a pool, so a long
// recording reuses its few rows rather than allocating (and faulting in)
// fresh ones per chunk.
class PairwiseSum {
public:
    PairwiseSum(Index chunks, const SignalRowsOut& total) : chunks_(chunks), total_(total) {}

    // Rows of N zeros for chunk c to add its signal into.
    PartialSignal take(Index c)
    {
        PartialSignal rows;
        if (c == 0) {
            rows.re = total_.re;
            rows.im = total_.im;
        } else {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!free_.empty()) {
                    rows = std::move(free_.back());
                    free_.pop_back();
                }
            }
            rows.ownRe.resize(total_.N);
            rows.ownIm.resize(total_.N);
            rows.re = rows.ownRe.data();
            rows.im = rows.ownIm.data();
        }
        std::fill(rows.re, rows.re + total_.N, 0.0);
        std::fill(rows.im, rows.im + total_.N, 0.0);
        return rows;
    }

    // Chunk c's signal, summed up the tree as far as the chunks done allow.
    void deliver(Index c, PartialSignal&& rows)
    {
        Index j = c;
        for (int level = 0; nodesAt(level) > 1; ++level, j /= 2) {
            const Index sibling = j ^ 1;
            if (sibling >= nodesAt(level))
                continue;  // the last node of an odd level goes up alone
            PartialSignal other;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                const auto it = waiting_.find({level, sibling});
                if (it == waiting_.end()) {
                    waiting_.emplace(std::pair{level, j}, std::move(rows));
                    return;
                }
                other = std::move(it->second);
                waiting_.erase(it);
            }
            if (j % 2 == 1)
                std::swap(rows, other);  // into the left child's rows
            for (Index k = 0; k < total_.N; ++k) {
                rows.re[k] += other.re[k];
                rows.im[k] += other.im[k];
            }
            std::lock_guard<std::mutex> lock(mutex_);
            free_.push_back(std::move(other));
        }
        // The root, in the call's rows.
    }

private:
    Index nodesAt(int level) const
    {
        const Index span = Index(1) << level;
        return (chunks_ + span - 1) / span;
    }

    const Index chunks_;
    const SignalRowsOut& total_;
    std::mutex mutex_;
    std::map<std::pair<int, Index>, PartialSignal> waiting_;
    std::vector<PartialSignal> free_;
};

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

// Remembers the failure of the lowest chunk that failed.
class LowestFailure {
public:
    void record(Index c, std::exception_ptr e)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_ || c < chunk_) {
            failure_ = e;
            chunk_ = c;
        }
    }

    std::exception_ptr failure()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return failure_;
    }

private:
    std::mutex mutex_;
    std::exception_ptr failure_;
    Index chunk_ = 0;
};

// runChunks, but where chunks fail, the lowest one's failure is rethrown
// rather than the first to happen. Chunks are handed out in increasing order
// and every chunk handed out runs to its end, so every chunk below the
// lowest failure has run.
void runChunksLowestFailure(Index chunks, unsigned threads, const ChunkWork& work,
                            const RunHooks& hooks)
{
    LowestFailure lowest;
    try {
        runChunks(chunks, threads, [&](Index c, bool onCallingThread) {
            try {
                work(c, onCallingThread);
            } catch (...) {
                lowest.record(c, std::current_exception());
                throw;
            }
        }, hooks);
    } catch (...) {
        if (std::exception_ptr e = lowest.failure())
            std::rethrow_exception(e);
        throw;
    }
}

// The arrays of a chunk, kept from one chunk to the next: a run makes a set
// for each chunk carried at the same time, not one for every chunk.
class ChunkScratch {
public:
    struct Arrays {
        SpinArrays spins;
        SpinGains gains;
    };

    // A set for one chunk, back here when the holder goes.
    class Lease {
    public:
        explicit Lease(ChunkScratch& pool) : pool_(pool), arrays_(pool.take()) {}
        ~Lease() { pool_.give(std::move(arrays_)); }
        SpinArrays& spins() { return arrays_->spins; }
        SpinGains& gains() { return arrays_->gains; }

    private:
        ChunkScratch& pool_;
        std::unique_ptr<Arrays> arrays_;
    };

private:
    std::unique_ptr<Arrays> take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.empty())
            return std::make_unique<Arrays>();
        std::unique_ptr<Arrays> a = std::move(free_.back());
        free_.pop_back();
        return a;
    }

    void give(std::unique_ptr<Arrays> a) noexcept
    {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            free_.push_back(std::move(a));
        } catch (...) {
            // (not kept: the next chunk makes its own)
        }
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<Arrays>> free_;
};

// Values [first, first + count) of a per-spin vector of n spins (of as many
// values a spin as it holds), or nothing of an empty one.
void takeGains(std::vector<double>& to, const std::vector<double>& from, Index n, Index first,
               Index count)
{
    if (from.empty() || n == 0) {
        to.clear();
        return;
    }
    const Index per = static_cast<Index>(from.size()) / n;
    to.assign(from.begin() + first * per, from.begin() + (first + count) * per);
}

}  // namespace

void spinChunkInto(const SpinArrays& all, Index first, Index count, SpinArrays& part)
{
    part.resize(count);
    const auto take = [&](std::vector<double>& to, const std::vector<double>& from) {
        copyRange(to, 0, from, first, count);
    };
    for (auto [to, from] : {std::pair{&part.x, &all.x}, {&part.y, &all.y}, {&part.z, &all.z},
                            {&part.cs, &all.cs}, {&part.T1, &all.T1}, {&part.T2, &all.T2},
                            {&part.M0, &all.M0}, {&part.B0, &all.B0}, {&part.Mx, &all.Mx},
                            {&part.My, &all.My}, {&part.Mz, &all.Mz}})
        take(*to, *from);
    if (!all.complexM.empty()) {
        part.resizeImaginary();
        copyRange(part.complexM, 0, all.complexM, first, count);
        take(part.Mix, all.Mix);
        take(part.Miy, all.Miy);
        take(part.Miz, all.Miz);
    } else {
        part.complexM.clear();
        for (auto* v : {&part.Mix, &part.Miy, &part.Miz})
            v->clear();
    }
}

SpinArrays spinChunk(const SpinArrays& all, Index first, Index count)
{
    SpinArrays part;
    spinChunkInto(all, first, count, part);
    return part;
}

void storeChunk(SpinArrays& all, const SpinArrays& chunk, Index first)
{
    forEachM(all, chunk, [&](std::vector<double>& to, const std::vector<double>& from) {
        copyRange(to, first, from, 0, chunk.n);
    });
}

SpinSource wholeSource(SpinArrays& all, const SpinGains& allGains)
{
    SpinSource source;
    source.n = all.n;
    source.whole = &all;
    source.wholeGains = &allGains;
    source.load = [&all, &allGains](Index first, Index count, SpinArrays& part, SpinGains& gains) {
        spinChunkInto(all, first, count, part);  // into the arrays a chunk leases
        takeGains(gains.a, allGains.a, all.n, first, count);
        takeGains(gains.phi, allGains.phi, all.n, first, count);
        takeGains(gains.RS, allGains.RS, all.n, first, count);
    };
    source.store = [&all](Index first, const SpinArrays& part) { storeChunk(all, part, first); };
    return source;
}

void runEnsemble(const RunPlan& plan, Index N, SpinArrays& spins, const SignalRowsOut& signal,
                 const ChunkSimulation& simulate)
{
    const SpinGains none;
    runEnsemble(plan, N, wholeSource(spins, none), signal, simulate);
}

void runEnsemble(const RunPlan& plan, Index N, const SpinSource& source,
                 const SignalRowsOut& signal, const ChunkSimulation& simulate)
{
    const Index chunk = spinsPerChunk(N);
    const Index chunks = chunkCount(source.n, chunk);
    const unsigned threads = threadsFor(plan.threads, chunks);
    const bool recording = signal.re != nullptr;
    if (threads <= 1 && !plan.chunked && !recording && source.whole) {
        simulate({*source.whole, 0, nullptr, nullptr, plan.hooks.stop, *source.wholeGains});
        return;
    }
    PairwiseSum sum(chunks, signal);
    SharedStop shared(plan.hooks.stop);
    RunHooks hooks = plan.hooks;
    hooks.stop = shared.onCallingThread();
    const StopCheck onWorker = shared.onWorker();
    ChunkScratch scratch;
    LowestFailure outOfRange;
    runChunksLowestFailure(chunks, threads, [&](Index c, bool onCallingThread) {
        const Index first = c * chunk;
        const Index count = std::min(chunk, source.n - first);
        ChunkScratch::Lease arrays(scratch);
        SpinArrays& part = arrays.spins();
        source.load(first, count, part, arrays.gains());
        PartialSignal rows;
        if (recording)
            rows = sum.take(c);
        try {
            simulate({part, first, rows.re, rows.im, onCallingThread ? hooks.stop : onWorker,
                      arrays.gains()});
        } catch (const RangeError&) {
            // Reported once every chunk has read its spins: a value refused
            // on reading comes first, as when all spins were read before the
            // run.
            outOfRange.record(c, std::current_exception());
        }
        source.store(first, part);
        if (recording)
            sum.deliver(c, std::move(rows));
    }, hooks);
    if (std::exception_ptr e = outOfRange.failure())
        std::rethrow_exception(e);
}

}  // namespace bloch
