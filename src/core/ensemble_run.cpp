#include "ensemble_run.h"

#include <algorithm>
#include <map>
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

void runEnsemble(const RunPlan& plan, Index N, SpinArrays& spins, const SignalRowsOut& signal,
                 const ChunkSimulation& simulate)
{
    const Index chunk = spinsPerChunk(N);
    const Index chunks = chunkCount(spins.n, chunk);
    const unsigned threads = threadsFor(plan.threads, chunks);
    if (threads <= 1 && !plan.chunked) {
        simulate({spins, 0, signal.re, signal.im, plan.hooks.stop});
        return;
    }
    const auto range = [&](Index c, Index& first, Index& count) {
        first = c * chunk;
        count = std::min(chunk, spins.n - first);
    };
    if (threads <= 1) {
        // In spin order into the total rows, as the plain run adds.
        runChunks(chunks, 1, [&](Index c, bool) {
            Index first, count;
            range(c, first, count);
            SpinArrays part = spinChunk(spins, first, count);
            simulate({part, first, signal.re, signal.im, plan.hooks.stop});
            storeChunk(spins, part, first);
        }, plan.hooks);
        return;
    }
    OrderedSum sum(signal);
    const StopCheck never;
    runChunks(chunks, threads, [&](Index c, bool onCallingThread) {
        Index first, count;
        range(c, first, count);
        SpinArrays part = spinChunk(spins, first, count);
        std::vector<double> re, im;
        if (signal.re) {
            re.assign(N, 0.0);
            im.assign(N, 0.0);
        }
        simulate({part, first, signal.re ? re.data() : nullptr, signal.re ? im.data() : nullptr,
                  onCallingThread ? plan.hooks.stop : never});
        storeChunk(spins, part, first);
        if (signal.re)
            sum.deliver(c, std::move(re), std::move(im));
    }, plan.hooks);
}

}  // namespace bloch
