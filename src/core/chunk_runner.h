#pragma once

// Spins of one call split into fixed chunks carried by several threads. The
// chunks depend on the spin and step counts only, never on the thread count,
// so whatever is formed per chunk (a partial signal, say) is the same however
// many threads share the work. The calling thread takes chunks too; between
// its chunks, and while it waits for the last ones, it alone calls the hooks,
// so a host whose API must not be entered from other threads can print and
// check for interrupts there. Workers run only `work`, and whichever threads
// carry the chunks, the call returns only once none of them is still in it.

#include <functional>
#include <vector>

#include "index.h"
#include "stop_check.h"

namespace bloch {

// What the calling thread does while a run goes on: whether to stop (asked
// between its chunks and every few milliseconds while it waits) and what to
// show of the fraction of chunks done.
struct RunHooks {
    StopCheck stop;
    std::function<void(double fractionDone)> progress;
};

// work(c, onCallingThread): chunk c, and whether it runs on the calling
// thread (where the host may be asked; on a worker it may not).
using ChunkWork = std::function<void(Index chunk, bool onCallingThread)>;

// Spins per chunk for a pulse of N steps: about a quarter of a million
// spin-steps (about a millisecond of work, so that the last chunks of a run
// leave few threads idle), from 24 to 6144 spins: a whole number of groups of
// the three lane blocks that the lane kernels carry at once, in every lane
// width (3 x 8, 6 x 4, 12 x 2), so that chunk borders fall on group borders.
Index spinsPerChunk(Index N);

// Spins per chunk where each step's signal has C values (receive coils): as
// many more as there are coils, up to four times, so that the rows a chunk
// fills and adds into the call's (C per step) cost little per spin beside
// its steps, while a call still has chunks enough to share among its
// threads evenly. A whole number of groups, as spinsPerChunk.
Index spinsPerChunk(Index N, Index C);

// The number of chunks that hold n spins, chunk spins each (the last may hold
// fewer).
inline Index chunkCount(Index n, Index chunk) { return (n + chunk - 1) / chunk; }

// The chunks of a run of n spins of N steps, `least` spins or more each
// (spinsPerChunk; in whole groups): the first ones larger, a 64th of the
// spins not yet in a chunk (in whole groups, at most about 2^24 spin-steps
// or 8192 spins), down to `least` at the end, or to a 64th of all spins
// where that is more (up to four groups). The threads take the large ones
// first, where a call of many groups of blocks costs the kernel least per
// spin, and share the small last ones evenly, on any thread count up to
// some 64. Fixed by n, N and least alone, never by the thread count. Where
// a 64th of the spins is at most `least`, every chunk holds `least` spins
// (the last fewer).
class ChunkPlan {
public:
    ChunkPlan(Index n, Index N, Index least);
    Index chunks() const { return static_cast<Index>(starts_.size()) - 1; }
    Index first(Index c) const { return starts_[c]; }
    Index count(Index c) const { return starts_[c + 1] - starts_[c]; }

private:
    std::vector<Index> starts_;  // chunk c: spins [starts_[c], starts_[c + 1])
};

// The cores this process may run on: its affinity mask on Linux, the
// machine's count elsewhere (or where the mask cannot be read); at least 1.
unsigned usableCores();

// Threads to use for `requested` (0: usableCores()), never more than there
// are chunks, at least 1.
unsigned threadsFor(unsigned requested, Index chunks);

// Whether runChunks hands its chunks to the workers kept from one call to the
// next (the default, but on Windows) or starts and joins threads of its own in every call, as
// it does while the kept ones are busy with another call; benchmarks weigh
// the one against the other.
void keepWorkers(bool keep);

// Runs work once for every chunk c in 0 .. chunks-1, taken in increasing
// order by whichever thread is free, on `threads` threads counting the calling
// one. When work throws on any thread, no new chunk starts, every thread is
// joined and the first exception is rethrown here; when the stop check asks
// to stop, the same, with Interrupted. The other threads are the library's
// kept workers (see worker_pool.h), or threads of the call's own where those
// are busy (a call from inside a chunk, or from a second thread at once). A
// thread that cannot be started leaves its share to the others.
void runChunks(Index chunks, unsigned threads, const ChunkWork& work, const RunHooks& hooks = {});

}  // namespace bloch
