#include "run_control.h"

#include <cmath>
#include <cstring>
#include <string>

#include "mex.h"

#include "interrupt.h"
#include "option_arguments.h"

namespace host {

namespace {

// A real scalar option value: a double or a logical of one element.
bool scalarValue(const mxArray* value, double& out)
{
    if (mxGetNumberOfElements(value) != 1 || mxIsComplex(value) || mxIsSparse(value))
        return false;
    if (mxIsLogical(value)) {
        out = mxGetLogicals(value)[0] ? 1.0 : 0.0;
        return true;
    }
    if (!mxIsDouble(value))
        return false;
    out = mxGetScalar(value);
    return true;
}

// Every thread count up to this many; more would be a mistake, not a machine.
const double kMostThreads = 4096;

// Seeds are whole numbers below 2^53, which a double holds exactly (and any
// integer class's value beyond would not reach the walk unchanged).
const double kSeedLimit = 9007199254740992.0;

bool integerClass(const mxArray* value)
{
    switch (mxGetClassID(value)) {
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS:
        return true;
    default:
        return false;
    }
}

// A seed: one real whole number from 0 to 2^53 - 1, a double or of an
// integer class (whose value the host gives as a double, exactly below 2^53).
bool seedValue(const mxArray* value, double& seed)
{
    if (mxGetNumberOfElements(value) != 1 || mxIsComplex(value) || mxIsSparse(value) ||
        !(mxIsDouble(value) || integerClass(value)))
        return false;
    seed = mxGetScalar(value);
    return std::isfinite(seed) && seed >= 0.0 && seed == std::floor(seed) && seed < kSeedLimit;
}

// Shows a progress line now, while the call is still running: the host
// buffers what mexPrintf writes until the command ends unless told to flush.
void showLine(const char* function, const char* line)
{
    mexPrintf("%s: %s\n", function, line);
#if defined(HAVE_OCTAVE)
    mexEvalString("fflush(stdout);");
#else
    mexEvalString("drawnow;");
#endif
}

// The known option names for messages: "'Threads' and 'Progress'", with
// `last` between the last two ("and", "or").
std::string knownNames(const std::vector<ExtraOption>& extra, bool seeded, const char* last)
{
    std::vector<std::string> names = {"'Threads'", "'Progress'"};
    if (seeded)
        names.push_back("'Seed'");
    for (const ExtraOption& o : extra)
        names.push_back("'" + std::string(o.name) + "'");
    std::string text;
    for (std::size_t j = 0; j < names.size(); ++j)
        text += (j == 0 ? "" : j + 1 == names.size() ? std::string(" ") + last + " " : ", ") +
                names[j];
    return text;
}

// The option named by argument k, its value argument k + 1: the run's own,
// or an extra one, whose value's index goes into extraAt.
void readOption(const Call& call, int k, RunOptions& options,
                const std::vector<ExtraOption>& extra, bool seeded, std::vector<int>& extraAt)
{
    char name[32] = "";
    if (!mxIsChar(call.argument(k)) || mxGetString(call.argument(k), name, sizeof name) != 0)
        call.fail("badOption", "argument %d must be an option name, %s", k + 1,
                  knownNames(extra, seeded, "or").c_str());
    double value = 0.0;
    const bool scalar = scalarValue(call.argument(k + 1), value);
    if (sameName(name, "Threads")) {
        // true and false are no counts: false would mean every core.
        if (!scalar || mxIsLogical(call.argument(k + 1)) || !std::isfinite(value) || value < 0 ||
            value != std::floor(value) || value > kMostThreads)
            call.fail("badOption", "argument %d ('Threads') must be a whole number from 0 "
                      "(every core) to %.0f, as a double", k + 2, kMostThreads);
        options.threads = static_cast<unsigned>(value);
    } else if (sameName(name, "Progress")) {
        if (!scalar || (value != 0.0 && value != 1.0))
            call.fail("badOption", "argument %d ('Progress') must be true or false (1 or 0)",
                      k + 2);
        options.progress = value != 0.0;
    } else if (seeded && sameName(name, "Seed")) {
        double seed = 0.0;
        if (!seedValue(call.argument(k + 1), seed))
            call.fail("badOption", "argument %d ('Seed') must be a whole number from 0 to "
                      "2^53 - 1, as a double or of an integer class", k + 2);
        options.seed = static_cast<std::uint64_t>(seed);
    } else {
        for (std::size_t j = 0; j < extra.size(); ++j)
            if (sameName(name, extra[j].name)) {
                extraAt[j] = k + 1;
                return;
            }
        call.fail("badOption", "argument %d: unknown option '%s'; %s are known", k + 1, name,
                  knownNames(extra, seeded, "and").c_str());
    }
}

}  // namespace

RunControl::RunControl(const Call& call, int needed, const char* names,
                       std::initializer_list<ExtraOption> extra, Seeding seeding)
    : call_(call), extra_(extra), extraAt_(extra.size(), -1), seeded_(seeding == Seeding::Taken)
{
    const int given = call.arguments();
    if (given <= needed) {
        call.expectArguments(needed, names);
        return;
    }
    if ((given - needed) % 2 != 0) {
        std::string pairs = seeded_ ? "'Threads', n; 'Progress', tf; 'Seed', s"
                                    : "'Threads', n; 'Progress', tf";
        for (const ExtraOption& o : extra_)
            pairs += "; '" + std::string(o.name) + "', " + o.value;
        call.fail("nargin", "%d arguments are needed (%s), then options as name-value pairs "
                  "(%s); %d given", needed, names, pairs.c_str(), given);
    }
    for (int k = needed; k < given; k += 2)
        readOption(call, k, options_, extra_, seeded_, extraAt_);
}

int RunControl::extraValue(const char* name) const
{
    for (std::size_t j = 0; j < extra_.size(); ++j)
        if (sameName(name, extra_[j].name))
            return extraAt_[j];
    return -1;
}

bloch::RunHooks RunControl::hooks(bloch::ProgressClock& clock) const
{
    bloch::RunHooks hooks;
    // Asked on the calling thread only: between its chunks, while it waits for
    // the workers' last ones, and inside its own chunks.
    hooks.stop = interruptCheck();
    if (options_.progress) {
        const char* function = call_.function();
        hooks.progress = [&clock, function](double fraction) {
            char line[128];
            if (clock.due(fraction, line, sizeof line))
                showLine(function, line);
        };
    }
    return hooks;
}

void RunControl::run(bloch::Index N, const bloch::SpinSource& spins,
                     const bloch::SignalRowsOut& signal,
                     const bloch::ChunkSimulation& simulate, bloch::Index chunkSpins) const
{
    bloch::RunPlan plan;
    plan.threads = options_.threads;
    plan.chunkSpins = chunkSpins;
    bloch::ProgressClock clock;
    plan.hooks = hooks(clock);
    plan.chunked = options_.progress;
    plan.seed = options_.seed;
    bloch::runEnsemble(plan, N, spins, signal, simulate);
}

}  // namespace host
