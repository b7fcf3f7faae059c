#include "run_control.h"

#include <cmath>
#include <cstring>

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

// The option named by argument k, its value argument k + 1.
void readOption(const Call& call, int k, RunOptions& options)
{
    char name[32] = "";
    if (!mxIsChar(call.argument(k)) || mxGetString(call.argument(k), name, sizeof name) != 0)
        call.fail("badOption", "argument %d must be an option name, 'Threads' or 'Progress'",
                  k + 1);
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
    } else {
        call.fail("badOption", "argument %d: unknown option '%s'; 'Threads' and 'Progress' "
                  "are known", k + 1, name);
    }
}

}  // namespace

RunControl::RunControl(const Call& call, int needed, const char* names) : call_(call)
{
    const int given = call.arguments();
    if (given <= needed) {
        call.expectArguments(needed, names);
        return;
    }
    if ((given - needed) % 2 != 0)
        call.fail("nargin", "%d arguments are needed (%s), then options as name-value pairs "
                  "('Threads', n; 'Progress', tf); %d given", needed, names, given);
    for (int k = needed; k < given; k += 2)
        readOption(call, k, options_);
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
                     const bloch::ChunkSimulation& simulate) const
{
    bloch::RunPlan plan;
    plan.threads = options_.threads;
    bloch::ProgressClock clock;
    plan.hooks = hooks(clock);
    plan.chunked = options_.progress;
    bloch::runEnsemble(plan, N, spins, signal, simulate);
}

}  // namespace host
