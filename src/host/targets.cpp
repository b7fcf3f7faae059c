#include "targets.h"

#include <cstdio>

#include "values.h"

namespace host {

namespace {

bloch::Spinor readElement(const Call& call, const mxArray* cell, int k, const char* name,
                          Index i, Index o)
{
    mwIndex subs[2] = {static_cast<mwIndex>(i), static_cast<mwIndex>(o)};
    const mxArray* e = mxGetCell(cell, mxCalcSingleSubscript(cell, 2, subs));
    // Counted from 1 in messages, as the host counts.
    const std::size_t row = static_cast<std::size_t>(i) + 1, col = static_cast<std::size_t>(o) + 1;
    if (e != nullptr && !isRealDouble(e)) {
        char cls[96];
        describeClass(cls, sizeof cls, e);
        call.fail("notDouble", "argument %d (%s): element (%zu, %zu) is %s, a double array is needed",
                  k + 1, name, row, col, cls);
    }
    const Index held = e == nullptr ? 0 : static_cast<Index>(mxGetNumberOfElements(e));
    if (held < 2)
        call.fail("tooShort", "argument %d (%s): element (%zu, %zu) has %zu value%s, 2 are needed",
                  k + 1, name, row, col, static_cast<std::size_t>(held), held == 1 ? "" : "s");
    const double* re = realParts(e, 2, call.gathered());
    const double* im = imagParts(e, 2, call.gathered());
    return {re[0], re[1], im ? im[0] : 0.0, im ? im[1] : 0.0};
}

}  // namespace

std::vector<bloch::Spinor> readTargets(const Call& call, int k, const char* name, Index rows,
                                       Index cols, const char* layout)
{
    const mxArray* cell = call.argument(k);
    if (!mxIsCell(cell)) {
        char cls[96];
        describeClass(cls, sizeof cls, cell);
        call.fail("notCell", "argument %d (%s) is %s, a cell array is needed", k + 1, name, cls);
    }
    // Octave answers every size query of an argument (mxGetM and mxGetN
    // included) from a copy of its sizes that it keeps with the argument, and
    // loses that copy when mxGetCell turns the argument into its element
    // form. Turned first, the cell answers from its own sizes.
    if (mxGetNumberOfElements(cell) > 0)
        mxGetCell(cell, 0);
    const mwSize* dims = mxGetDimensions(cell);
    if (mxGetNumberOfDimensions(cell) != 2 || static_cast<Index>(dims[0]) != rows ||
        static_cast<Index>(dims[1]) != cols) {
        char size[512];
        describeSize(size, sizeof size, cell);
        call.fail("badShape", "argument %d (%s) is %s, %zu x %zu is needed (%s)", k + 1, name,
                  size, static_cast<std::size_t>(rows), static_cast<std::size_t>(cols), layout);
    }
    std::vector<bloch::Spinor> targets(rows * cols);
    for (Index o = 0; o < cols; ++o)
        for (Index i = 0; i < rows; ++i)
            targets[i + o * rows] = readElement(call, cell, k, name, i, o);
    return targets;
}

}  // namespace host
