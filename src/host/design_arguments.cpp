#include "design_arguments.h"

#include "targets.h"
#include "values.h"

namespace host {

void readDesignProblem(const Call& call, DesignProblem& a)
{
    a.N = columnsArgument(call, 0, "waveform");
    warnIfColumn(call, call.argument(0), "waveform", "the waveform");
    // N counts columns; an array of more columns than values (0 x 5) would
    // otherwise be read past its end.
    a.re = samplesArgument(call, 0, "waveform", a.N, "(one per column)");
    a.im = imagArgument(call, 0);
    if (a.im != nullptr)
        expectFiniteSamples(call, a.im, a.N, "argument 1 (waveform)", " in its imaginary part");
    a.tp = checkedScalarArgument(call, 1, "duration", checkDuration);
    // Without a pair the reported cost would be 0/0: at least one of each.
    const mxArray* offsets = doubleArgument(call, 2, "offsets");
    a.grid.Kf = static_cast<bloch::Index>(mxGetNumberOfElements(offsets));
    a.grid.f = realArgument(call, 2, "offsets", a.grid.Kf > 0 ? a.grid.Kf : 1);
    const mxArray* scales = doubleArgument(call, 3, "scale factors");
    a.grid.Ks = static_cast<bloch::Index>(mxGetNumberOfElements(scales));
    a.grid.sc = realArgument(call, 3, "scale factors", a.grid.Ks > 0 ? a.grid.Ks : 1);
    a.targets = readTargets(call, 4, "targets", a.grid.Ks, a.grid.Kf,
                          "one row per scale factor, one column per offset");
    a.grid.targets = a.targets.data();
}

double readPenaltyWeight(const Call& call, int k)
{
    return scalarArgument(call, k, "penalty weight");
}

void readDesignArguments(const Call& call, DesignArguments& a)
{
    readDesignProblem(call, a);
    a.iterations = truncatedArgument(call, 5, "iterations");
    a.kappa = scalarArgument(call, 6, "step size");
    a.report = truncatedArgument(call, 7, "report flag");
    a.limit = scalarArgument(call, 8, "amplitude limit");
    // A negative limit would flip the phase of every sample and turn zero
    // samples into 0/0.
    if (!(a.limit >= 0.0))
        call.fail("outOfRange", "argument 9 (amplitude limit) is %g, a limit of 0 Hz or more is needed",
                  a.limit);
    a.mu = readPenaltyWeight(call, 9);
}

}  // namespace host
