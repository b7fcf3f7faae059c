#include "values.h"

#include <cmath>

namespace host {

bool isRealDouble(const mxArray* a)
{
    return mxIsDouble(a) && !mxIsSparse(a);
}

const mxArray* doubleArgument(const Call& call, int k, const char* name)
{
    const mxArray* a = call.argument(k);
    if (!isRealDouble(a))
        call.fail("notDouble", "argument %d (%s) is %s%s, a double array is needed", k + 1, name,
                  mxIsSparse(a) ? "sparse " : "", mxGetClassName(a));
    return a;
}

const double* realArgument(const Call& call, int k, const char* name, Index needed,
                           const char* what)
{
    const mxArray* a = doubleArgument(call, k, name);
    const Index held = static_cast<Index>(mxGetNumberOfElements(a));
    if (held < needed)
        call.fail("tooShort", "argument %d (%s) has %zu value%s, %zu %s needed%s%s", k + 1, name,
                  static_cast<std::size_t>(held), held == 1 ? "" : "s",
                  static_cast<std::size_t>(needed), needed == 1 ? "is" : "are", what ? " " : "",
                  what ? what : "");
    return needed == 0 ? nullptr : realParts(a, needed, call.gathered());
}

double scalarArgument(const Call& call, int k, const char* name)
{
    return *realArgument(call, k, name, 1);
}

Index columnsArgument(const Call& call, int k, const char* name)
{
    return static_cast<Index>(mxGetN(doubleArgument(call, k, name)));
}

bloch::Vec3 vec3Argument(const Call& call, int k, const char* name)
{
    const double* v = realArgument(call, k, name, 3);
    return {v[0], v[1], v[2]};
}

const double* imagArgument(const Call& call, int k)
{
    const mxArray* a = call.argument(k);
    const Index n = static_cast<Index>(mxGetNumberOfElements(a));
    return n == 0 ? nullptr : imagParts(a, n, call.gathered());
}

long long truncatedArgument(const Call& call, int k, const char* name)
{
    const double v = scalarArgument(call, k, name);
    if (!std::isfinite(v) || std::fabs(v) > 9.0e15)
        call.fail("notFinite", "argument %d (%s) is %g, a finite count is needed", k + 1, name, v);
    return static_cast<long long>(std::trunc(v));
}

}  // namespace host
