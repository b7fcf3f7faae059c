#include "ensemble_run.h"

#include "field_range.h"
#include "pairwise_sum.h"
#include "scratch_pool.h"
#include "shared_stop.h"
#include "spin_fields.h"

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

// The arrays of a chunk, kept from one chunk to the next.
struct ChunkArrays {
    SpinArrays spins;
    SpinGains gains;
};
using ChunkScratch = ScratchPool<ChunkArrays>;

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
    // Every field's arrays, those of an optional field where the ensemble
    // has them (resize left them empty).
    for (const SpinFieldInfo& f : kSpinFields)
        for (SpinArray a : f.arrays)
            if (a != nullptr && !(all.*a).empty()) {
                (part.*a).resize(count);
                take(part.*a, all.*a);
            }
    part.seed = all.seed;
    part.first = all.first + first;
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
    const ChunkPlan chunking(source.n, N, plan.chunkSpins > 0 ? plan.chunkSpins : spinsPerChunk(N));
    const Index chunks = chunking.chunks();
    const unsigned threads = threadsFor(plan.threads, chunks);
    const bool recording = signal.re != nullptr;
    if (threads <= 1 && !plan.chunked && !recording && source.whole) {
        source.whole->seed = plan.seed;
        source.whole->first = 0;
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
        const Index first = chunking.first(c);
        const Index count = chunking.count(c);
        ChunkScratch::Lease arrays(scratch);
        SpinArrays& part = arrays->spins;
        source.load(first, count, part, arrays->gains);
        part.seed = plan.seed;
        part.first = first;
        PartialSignal rows;
        if (recording)
            rows = sum.take(c);
        try {
            simulate({part, first, rows.re, rows.im, onCallingThread ? hooks.stop : onWorker,
                      arrays->gains});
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
