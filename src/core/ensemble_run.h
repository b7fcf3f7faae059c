#pragma once

// How one call carries its ensemble: all spins at once on the calling thread
// (the plain run, for a simulation without a signal on one thread), or in
// fixed chunks (chunk_runner.h) on one thread or more. The spins are
// independent, and each chunk starts on a lane block border, so every spin's
// final M is the same to the bit whichever way it runs.
//
// A per-step signal is summed per chunk (in spin order within it), and the
// chunks' sums are added pairwise along a tree fixed by the chunk count; the
// chunks are fixed by the spin and step counts. So a signal is the same to
// the bit for every thread count, one included, and its rounding error grows
// with the chunk size and log2 of the chunk count, not with the spin count.
// Beside the rows it is given, a run holds up to about log2(chunks) +
// threads rows of partial sums, reused from chunk to chunk.

#include <cstdint>
#include <functional>
#include <vector>

#include "chunk_runner.h"
#include "spin_arrays.h"

namespace bloch {

struct RunPlan {
    unsigned threads = 1;  // counting the calling thread; 0: usableCores()
    bool chunked = false;  // chunks on one thread without a signal too (for the progress)
    RunHooks hooks;        // hooks.stop is also handed to work on the calling thread
    Index chunkSpins = 0;  // the least spins per chunk (ChunkPlan); 0: spinsPerChunk(N)
    std::uint64_t seed = 0;  // the key of the diffusing spins' random walk
};

// Per-step signal rows of N values that a run fills with the signal (left
// as they are when there are no spins); nullptr: none.
struct SignalRowsOut {
    double* re = nullptr;
    double* im = nullptr;
    Index N = 0;
};

// What a spin brings beside SpinArrays, for the simulations that read it:
// its transmit sensitivity as gain a and phase phi (C values each for C
// transmit channels, spin after spin), and its receive sensitivity RS. A
// vector a simulation does not read stays empty.
struct SpinGains {
    std::vector<double> a, phi, RS;
};

// What a simulation is handed for one chunk: spins [first, first + spins.n)
// of the call with their gains, the rows to add their signal into (nullptr
// when there is none), and the check to ask between pieces of work (the
// plan's on the calling thread; on a worker, one that stops once the plan's
// has stopped on the calling thread).
struct Chunk {
    SpinArrays& spins;
    Index first;
    double* re;
    double* im;
    const StopCheck& stop;
    const SpinGains& gains;
};

using ChunkSimulation = std::function<void(const Chunk& chunk)>;

// Where a run takes its spins from and where their final M goes, chunk by
// chunk. load fills `part` and `gains` with spins [first, first + count) and
// may refuse a bad value by throwing; store takes the part's final M. Both
// run on whichever thread carries the chunk, for several chunks at once, so
// they touch only plain memory. `whole`, where set, holds all spins (and
// `wholeGains` their gains) in arrays of their own, which the plain run on
// the calling thread takes as they are; a source without it runs in chunks
// on any thread count.
struct SpinSource {
    Index n = 0;
    std::function<void(Index first, Index count, SpinArrays& part, SpinGains& gains)> load;
    std::function<void(Index first, const SpinArrays& part)> store;
    SpinArrays* whole = nullptr;
    const SpinGains* wholeGains = nullptr;
};

// Runs `simulate` over all spins as `plan` says; N is the step count (it sets
// the chunk size). Exceptions as runChunks, but where chunks fail, the
// failure of the lowest one is rethrown: every chunk before it has run, so a
// bad value found while loading is the first in spin order. A RangeError
// (field_range.h) from `simulate` lets the run go on and is rethrown (the
// lowest chunk's) only where no chunk failed otherwise.
void runEnsemble(const RunPlan& plan, Index N, const SpinSource& source,
                 const SignalRowsOut& signal, const ChunkSimulation& simulate);

// The same over spins held whole, updated in place (gains: none).
void runEnsemble(const RunPlan& plan, Index N, SpinArrays& spins, const SignalRowsOut& signal,
                 const ChunkSimulation& simulate);

// The spins and gains in `all`, `allGains` as a source.
SpinSource wholeSource(SpinArrays& all, const SpinGains& allGains);

// Spins [first, first + count) as an ensemble of their own (into `part`,
// whose storage it reuses), and back.
SpinArrays spinChunk(const SpinArrays& all, Index first, Index count);
void spinChunkInto(const SpinArrays& all, Index first, Index count, SpinArrays& part);
void storeChunk(SpinArrays& all, const SpinArrays& chunk, Index first);

}  // namespace bloch
