/*
 * Checks single numbers against the range their quantity allows and gives back either an empty
 * ValueCheck or a reason with the range wanted, both as constant text that needs no freeing.
 */
#include "physical_values.h"

#include <cmath>
#include <cstdio>

namespace host {

ValueCheck checkRelaxationTime(double T)
{
    if (!(T >= 0.0))  // NaN as well
        return {"outOfRange", "a relaxation time of 0 s or more (0: at once, Inf: never)"};
    return {};
}

ValueCheck checkSpinValue(bloch::SpinValues values, double v)
{
    if (values == bloch::SpinValues::Any)
        return {};
    // Must come before the finite test, since an infinite relaxation time is accepted.
    if (values == bloch::SpinValues::RelaxationTime)
        return checkRelaxationTime(v);
    if (!std::isfinite(v))
        return {"notFinite", values == bloch::SpinValues::Finite ? "a finite value"
                                                                  : "a finite value of 0 or more"};
    if (values == bloch::SpinValues::FiniteNonNegative && v < 0.0)
        return {"outOfRange", "a finite value of 0 or more"};
    return {};
}

ValueCheck checkDuration(double tp)
{
    // Tested first, because NaN would pass the comparison with 0 below.
    if (!std::isfinite(tp))
        return {"notFinite", "a finite duration"};
    if (tp < 0.0)
        return {"outOfRange", "a duration of 0 s or more"};
    return {};
}

bloch::Index firstNotFinite(const double* v, bloch::Index n)
{
    for (bloch::Index k = 0; k < n; ++k)
        if (!std::isfinite(v[k]))
            return k;
    // Also the answer for n = 0, so a caller compares the result with n.
    return n;
}

void formatValue(char* out, std::size_t size, double v)
{
    // Spelled out by hand, as printf's own text for NaN and infinity varies between C libraries.
    if (std::isnan(v))
        std::snprintf(out, size, "NaN");
    else if (std::isinf(v))
        std::snprintf(out, size, "%sInf", v < 0 ? "-" : "");
    else
        std::snprintf(out, size, "%g", v);
}

}  // namespace host
