#include "ensemble_run.h"

#include <algorithm>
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

// Per-chunk signals added into the total in chunk order, whichever thread
// finishes a chunk first: a chunk that comes early waits until every chunk
// before it has been added.
class OrderedSum {
public:
    explicit OrderedSum(const SignalRowsOut& total) : total_(total) {}

    void deliver(Index c, std::vector<double>&& re, std::vector<double>&& im)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.emplace(c, Part{std::move(re), std::move(im)});
        for (auto it = waiting_.find(next_); it != waiting_.end(); it = waiting_.find(next_)) {
            for (Index k = 0; k < total_.N; ++k) {
                total_.re[k] += it->second.re[k];
                total_.im[k] += it->second.im[k];
            }
            waiting_.erase(it);
            ++next_;
        }
    }

private:
    struct Part {
        std::vector<double> re, im;
    };
    const SignalRowsOut& total_;
    std::mutex mutex_;
    std::map<Index, Part> waiting_;
    Index next_ = 0;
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

SpinArrays spinChunk(const SpinArrays& all, Index first, Index count)
{
    SpinArrays part;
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
    }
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
        part = spinChunk(all, first, count);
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
    if (threads <= 1 && !plan.chunked && source.whole) {
        simulate({*source.whole, 0, signal.re, signal.im, plan.hooks.stop, *source.wholeGains});
        return;
    }
    const auto range = [&](Index c, Index& first, Index& count) {
        first = c * chunk;
        count = std::min(chunk, source.n - first);
    };
    ChunkScratch scratch;
    if (threads <= 1) {
        // In spin order into the total rows, as the plain run adds.
        runChunks(chunks, 1, [&](Index c, bool) {
            Index first, count;
            range(c, first, count);
            ChunkScratch::Lease arrays(scratch);
            SpinArrays& part = arrays.spins();
            source.load(first, count, part, arrays.gains());
            simulate({part, first, signal.re, signal.im, plan.hooks.stop, arrays.gains()});
            source.store(first, part);
        }, plan.hooks);
        return;
    }
    OrderedSum sum(signal);
    const StopCheck never;
    runChunksLowestFailure(chunks, threads, [&](Index c, bool onCallingThread) {
        Index first, count;
        range(c, first, count);
        ChunkScratch::Lease arrays(scratch);
        SpinArrays& part = arrays.spins();
        SpinGains& gains = arrays.gains();
        source.load(first, count, part, gains);
        std::vector<double> re, im;
        if (signal.re) {
            re.assign(N, 0.0);
            im.assign(N, 0.0);
        }
        simulate({part, first, signal.re ? re.data() : nullptr, signal.re ? im.data() : nullptr,
                  onCallingThread ? plan.hooks.stop : never, gains});
        source.store(first, part);
        if (signal.re)
            sum.deliver(c, std::move(re), std::move(im));
    }, plan.hooks);
}

}  // namespace bloch
