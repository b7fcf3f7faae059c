#pragma once

// The options that every ensemble simulator and recorder takes after its
// arguments, as name-value pairs (names in any case):
//   'Threads', n    n >= 1 threads carry the spins, the calling one among
//                   them; 0: every core this process may run on; 1 (the
//                   default): the calling thread alone;
//   'Progress', tf  after 2 s, a line at most every second with the fraction
//                   done and the time spent and left;
//   'Seed', s       the key of the diffusing spins' random walk, a whole
//                   number from 0 to 2^53 - 1 (a double or of an integer
//                   class); 0 by default.
// Whatever runs on other threads is host-free; the lines are printed (the
// host's output flushed so that they show while the call runs) and the
// host's interrupt state is asked on the calling thread, between chunks.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "../core/ensemble_run.h"
#include "../core/progress_clock.h"
#include "call.h"

namespace host {

struct RunOptions {
    unsigned threads = 1;
    bool progress = false;
    std::uint64_t seed = 0;
};

// An option of one function beside 'Threads' and 'Progress', read by the
// function itself: its name and how its value is called in messages.
struct ExtraOption {
    const char* name;
    const char* value;
};

// Whether a function takes 'Seed' (those whose spins may diffuse).
enum class Seeding { Taken, None };

class RunControl {
public:
    // Checks the argument count: `needed` arguments (named in `names`), then
    // the options; rejects unknown names and bad values ("badOption"). The
    // names of `extra` are known too; their values are left to the caller.
    RunControl(const Call& call, int needed, const char* names,
               std::initializer_list<ExtraOption> extra = {},
               Seeding seeding = Seeding::Taken);

    const RunOptions& options() const { return options_; }

    // The argument index of the value of extra option `name`, or -1 where
    // the call does not give it (the last of repeated ones counts).
    int extraValue(const char* name) const;

    // What the calling thread does while a run goes on, as the options say:
    // the host's interrupt check, and progress lines timed by `clock`.
    bloch::RunHooks hooks(bloch::ProgressClock& clock) const;

    // Runs `simulate` over the spins as the options say (runEnsemble), in
    // chunks of at least `chunkSpins` spins (0: spinsPerChunk(N)).
    void run(bloch::Index N, const bloch::SpinSource& spins, const bloch::SignalRowsOut& signal,
             const bloch::ChunkSimulation& simulate, bloch::Index chunkSpins = 0) const;

private:
    const Call& call_;
    RunOptions options_;
    std::vector<ExtraOption> extra_;
    std::vector<int> extraAt_;
    bool seeded_;
};

}  // namespace host
