/*
 * Turns a gateway's positional arguments into checked numbers. doubleArgument refuses anything but
 * a full double array, realArgument adds a length check and hands out the real parts, and the
 * scalar, vector, sample and truncating readers build on these two. Positions k count from 0 here
 * and from 1 in messages. A refusal goes through call.fail, and the code after it relies on that
 * call not returning.
 */
#include "values.h"

#include <cmath>
#include <cstdio>

namespace host {

bool isRealDouble(const mxArray* a)
{
    return mxIsDouble(a) && !mxIsSparse(a);
}

const mxArray* doubleArgument(const Call& call, int k, const char* name)
{
    const mxArray* a = call.argument(k);
    if (!isRealDouble(a)) {
        char cls[96];
        describeClass(cls, sizeof cls, a);
        call.fail("notDouble", "argument %d (%s) is %s, a double array is needed", k + 1, name, cls);
    }
    return a;
}

const double* realArgument(const Call& call, int k, const char* name, Index needed,
                           const char* what)
{
    const mxArray* a = doubleArgument(call, k, name);
    const Index held = static_cast<Index>(mxGetNumberOfElements(a));
    // Only too few values are refused: with 3 needed, an argument of 5 passes.
    if (held < needed)
        call.fail("tooShort", "argument %d (%s) has %zu value%s, %zu %s needed%s%s", k + 1, name,
                  static_cast<std::size_t>(held), held == 1 ? "" : "s",
                  static_cast<std::size_t>(needed), needed == 1 ? "is" : "are", what ? " " : "",
                  what ? what : "");
    // With nothing needed, even an empty array passes and the result is nullptr, so a caller must
    // not read through it.
    return needed == 0 ? nullptr : realParts(a, needed, call.gathered());
}

void expectFiniteSamples(const Call& call, const double* v, Index n, const char* where,
                         const char* part)
{
    const Index k = firstNotFinite(v, n);
    // A result equal to n means that every sample was finite.
    if (k == n)
        return;
    char value[32];
    formatValue(value, sizeof value, v[k]);
    call.fail("notFinite", "%s has %s at sample %zu (of %zu)%s, finite samples are needed", where,
              value, static_cast<std::size_t>(k + 1), static_cast<std::size_t>(n), part);
}

const double* samplesArgument(const Call& call, int k, const char* name, Index needed,
                              const char* what)
{
    const double* v = realArgument(call, k, name, needed, what);
    char where[128];
    std::snprintf(where, sizeof where, "argument %d (%s)", k + 1, name);
    // Only the first `needed` samples are tested; a NaN in the surplus goes unnoticed.
    expectFiniteSamples(call, v, needed, where);
    return v;
}

double scalarArgument(const Call& call, int k, const char* name)
{
    return *realArgument(call, k, name, 1);
}

double checkedScalarArgument(const Call& call, int k, const char* name,
                             ValueCheck (*check)(double))
{
    const double v = scalarArgument(call, k, name);
    const ValueCheck c = check(v);
    if (!c.ok()) {
        char value[32];
        formatValue(value, sizeof value, v);
        call.fail(c.reason, "argument %d (%s) is %s, %s is needed", k + 1, name, value, c.needed);
    }
    // The check sees the value as given; the sign of a zero is dropped only afterwards.
    return withoutNegativeZero(v);
}

Index columnsArgument(const Call& call, int k, const char* name)
{
    return static_cast<Index>(mxGetN(doubleArgument(call, k, name)));
}

void warnIfColumn(const Call& call, const mxArray* waveform, const char* name, const char* what)
{
    // A 1 x 1 waveform stays silent, since one step is what it says; 200 x 1 warns.
    if (waveform == nullptr || mxGetN(waveform) != 1 || mxGetM(waveform) < 2)
        return;
    const std::size_t rows = static_cast<std::size_t>(mxGetM(waveform));
    call.warn("columnWaveform",
              "%s is a %zu\u00d71 column, so %s is one step; give it as a row, %s(:).', for %zu steps",
              name, rows, what, name, rows);
}

bloch::Vec3 vec3Argument(const Call& call, int k, const char* name)
{
    const double* v = realArgument(call, k, name, 3);
    return {v[0], v[1], v[2]};
}

const double* imagArgument(const Call& call, int k)
{
    // Unlike the readers above, this tests neither class nor length. An empty argument gives
    // nullptr, just as a real one does.
    const mxArray* a = call.argument(k);
    const Index n = static_cast<Index>(mxGetNumberOfElements(a));
    return n == 0 ? nullptr : imagParts(a, n, call.gathered());
}

long long truncatedArgument(const Call& call, int k, const char* name)
{
    const double v = scalarArgument(call, k, name);
    char value[32];
    formatValue(value, sizeof value, v);
    // This has to come before the size test, which a NaN would pass because comparisons with it
    // are false.
    if (!std::isfinite(v))
        call.fail("notFinite", "argument %d (%s) is %s, a finite count is needed", k + 1, name, value);
    // Beyond 2^53 a double no longer holds every integer.
    if (std::fabs(v) > 9.0e15)
        call.fail("notFinite", "argument %d (%s) is %s, too large for a count (at most 9e15)",
                  k + 1, name, value);
    // 2.9 gives 2 and -2.9 gives -2; the bound above keeps the cast within long long.
    return static_cast<long long>(std::trunc(v));
}

}  // namespace host
