#pragma once

// Long loops ask, between pieces of work, whether their caller wants them to
// stop (a user pressed Ctrl-C in the host). The question is a plain function
// pointer with a context, so that kernels stay free of the host: the host layer
// hands in its own check, tests a counter, and everything else the default,
// which never stops. The answer comes back as the exception Interrupted, thrown
// between two pieces of work, never inside one: whatever the loop was writing
// is in a consistent state, and every owner releases as the stack unwinds.
//
// Checks are asked on the calling thread only: the host's interrupt state is
// the host's, and worker threads never touch the host.

#include <exception>

#include "index.h"

namespace bloch {

struct Interrupted : std::exception {
    const char* what() const noexcept override { return "interrupted"; }
};

class StopCheck {
public:
    using Poll = bool (*)(void* context);

    StopCheck() = default;
    StopCheck(Poll poll, void* context) : poll_(poll), context_(context) {}

    bool shouldStop() const { return poll_ != nullptr && poll_(context_); }
    void stopIfAsked() const
    {
        if (shouldStop())
            throw Interrupted();
    }

private:
    Poll poll_ = nullptr;
    void* context_ = nullptr;
};

// Work is counted in spin-steps (one rotation of one spin, or a step of the
// same cost). About 2^20 of them take 2 to 20 ms, lanes to scalar, so a pacer
// that asks once per budget stops a call well within a user's patience and
// costs one subtraction per piece of work.
constexpr double kWorkPerCheck = 1048576.0;

class StopPacer {
public:
    explicit StopPacer(const StopCheck& stop, double budget = kWorkPerCheck)
        : stop_(stop), budget_(budget), left_(budget)
    {
    }

    // Counts `work` as done and asks the check when the budget is spent.
    void done(double work)
    {
        left_ -= work;
        if (left_ <= 0.0) {
            left_ = budget_;
            stop_.stopIfAsked();
        }
    }

private:
    const StopCheck& stop_;
    double budget_;
    double left_;
};

// Steps [0, N) of one loop in runs of one budget each, run(k0, k1) taking
// steps [k0, k1); each run is counted to `pacer` when done. The step loop
// itself then holds no call, which would keep its state out of registers.
template <class Run>
void forEachRun(Index N, StopPacer& pacer, Run run)
{
    const Index K = static_cast<Index>(kWorkPerCheck);
    for (Index k0 = 0; k0 < N; k0 += K) {
        const Index k1 = N - k0 < K ? N : k0 + K;
        run(k0, k1);
        pacer.done(static_cast<double>(k1 - k0));
    }
}

// Spins in groups of kTileSpins (a multiple of every lane width) and steps in
// runs, so that one tile of spins x steps is about one budget of work. The
// groups are narrow so that the runs are long (2048 steps): a run costs a
// setup per spin (its decay factors, its state from memory), which stays
// small against the steps it takes. Each
// tile runs whole, in spin order, its steps in order; the check is asked
// between tiles. A loop over spins (outer) and steps (inner) that keeps its
// state in memory between tiles gives the same result, to the bit, tiled or
// not, and every per-step sum still takes the spins in spin order.
constexpr Index kTileSpins = 512;

struct Tile {
    Index i0, i1;  // spins [i0, i1)
    Index k0, k1;  // steps [k0, k1)
};

// Spins per group for loops that keep a table of `perSpin` doubles for each
// spin of a group (relaxation factors per distinct step length, say): at most
// kTileSpins, fewer where the tables of a whole group would pass about 4 MB,
// but never fewer than 8 (a multiple of every lane width).
inline Index tileSpinsFor(Index perSpin)
{
    const Index budget = Index(1) << 19;  // doubles
    const Index fit = perSpin > 0 ? budget / perSpin / 8 * 8 : kTileSpins;
    return fit > kTileSpins ? kTileSpins : fit < 8 ? 8 : fit;
}

// `costPerSpinStep` scales the budget for loops whose step costs more than one
// rotation (several transmit channels, say); `groupSpins` (a multiple of every
// lane width) narrows the groups of spins; `mostSteps` (0: none) bounds the
// steps of a tile.
template <class Run>
void forEachTile(Index n, Index N, const StopCheck& stop, Run run, double costPerSpinStep = 1.0,
                 Index groupSpins = kTileSpins, Index mostSteps = 0)
{
    const Index most = mostSteps > 0 && mostSteps < N ? mostSteps : N;
    for (Index i0 = 0; i0 < n; i0 += groupSpins) {
        const Index i1 = n - i0 < groupSpins ? n : i0 + groupSpins;
        const double perStep = static_cast<double>(i1 - i0) * costPerSpinStep;
        const double steps = kWorkPerCheck / perStep;
        const Index K = steps < 1.0 ? 1 : steps > double(most) ? most : static_cast<Index>(steps);
        for (Index k0 = 0; k0 < N; k0 += K) {
            stop.stopIfAsked();
            run(Tile{i0, i1, k0, N - k0 < K ? N : k0 + K});
        }
    }
}

}  // namespace bloch
