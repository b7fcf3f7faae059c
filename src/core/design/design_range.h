#pragma once

// Design results that no double can hold. The kernels run at full speed
// whatever their inputs; where a cost, a gradient or a waveform comes out
// NaN or infinite, these say why, as a RangeError (core/field_range.h):
//   outOfRange  a field sc*rf, or a step angle 2*pi*|B|*dt, of the waveform
//               given is beyond the largest double;
//   notFinite   the penalty mu*dt*sum|rf|^2, a gradient entry, or the
//               passes' updates (steps of kappa*dt, pulls of 2*kappa*dt*mu)
//               left the double range.
// Only ever called once something is not finite, so they may be slow.

#include <cmath>
#include <cstdio>

#include "../field_range.h"
#include "cost_gradient.h"
#include "rf_design.h"

namespace bloch {

inline bool allFinite(const double* v, Index n)
{
    for (Index j = 0; j < n; ++j)
        if (!std::isfinite(v[j]))
            return false;
    return true;
}

inline const char* infName(double v) { return std::isnan(v) ? "NaN" : v < 0 ? "-Inf" : "Inf"; }

// v as %g writes it where finite, as the host writes it where not.
struct ValueText {
    char text[32];
    explicit ValueText(double v)
    {
        if (std::isfinite(v))
            std::snprintf(text, sizeof text, "%g", v);
        else
            std::snprintf(text, sizeof text, "%s", infName(v));
    }
};

// Refuses, as outOfRange, the first field sc(i)*rf(j) of the grid, or step
// angle at offset f(o), that no double can hold; `prefix` goes before the
// message ("" or "iteration 3: ").
inline void checkDesignFields(const double* x, const double* y, Index N, const DesignGrid& grid,
                              double dt, const char* prefix)
{
    char message[400];
    for (Index i = 0; i < grid.Ks; ++i)
        for (Index j = 0; j < N; ++j) {
            const double bx = grid.sc[i] * x[j], by = grid.sc[i] * y[j];
            if (!std::isfinite(bx) || !std::isfinite(by)) {
                std::snprintf(message, sizeof message,
                              "%sscale factor %lld (sc = %g), sample %lld: the field sc*rf is "
                              "%s, beyond the largest double (%g)",
                              prefix, static_cast<long long>(i + 1), grid.sc[i],
                              static_cast<long long>(j + 1), infName(std::isfinite(bx) ? by : bx),
                              DBL_MAX);
                throw RangeError("outOfRange", message);
            }
            for (Index o = 0; o < grid.Kf; ++o) {
                const double theta =
                    stepAngle(-kTwoPi, fieldMagnitude(bx, by, grid.f[o]), dt);
                if (std::isfinite(theta))
                    continue;
                std::snprintf(message, sizeof message,
                              "%sscale factor %lld, offset %lld (f = %g Hz), sample %lld: the "
                              "step angle 2*pi*|B|*dt is %s, beyond the largest double (%g)",
                              prefix, static_cast<long long>(i + 1),
                              static_cast<long long>(o + 1), grid.f[o],
                              static_cast<long long>(j + 1), infName(theta), DBL_MAX);
                throw RangeError("outOfRange", message);
            }
        }
}

// Where RfCostGradient's cost or gradient is not finite: why.
[[noreturn]] inline void explainCostFault(const Samples& w, const DesignGrid& grid, double dt,
                                          double mu, double cost, const Gradient& g)
{
    checkDesignFields(w.x, w.y, w.N, grid, dt, "");
    char message[400];
    double power = 0.0;
    for (Index j = 0; j < w.N; ++j)
        power += w.x[j] * w.x[j] + w.y[j] * w.y[j];
    const double penalty = mu * dt * power;
    if (mu != 0.0 && !std::isfinite(penalty)) {
        std::snprintf(message, sizeof message,
                      "the penalty mu*dt*sum(abs(rf).^2) is %s, beyond the largest double (mu "
                      "= %g, dt = %g s, sum(abs(rf).^2) = %s Hz^2)",
                      infName(penalty), mu, dt, ValueText(power).text);
        throw RangeError("notFinite", message);
    }
    for (Index j = 0; g.x != nullptr && j < w.N; ++j) {
        if (std::isfinite(g.x[j]) && std::isfinite(g.y[j]))
            continue;
        std::snprintf(message, sizeof message,
                      "the gradient at sample %lld is %s, beyond the largest double (mu = %g, "
                      "dt = %g s)",
                      static_cast<long long>(j + 1),
                      infName(std::isfinite(g.x[j]) ? g.y[j] : g.x[j]), mu, dt);
        throw RangeError("notFinite", message);
    }
    std::snprintf(message, sizeof message, "the cost is %s (mu = %g, dt = %g s)", infName(cost),
                  mu, dt);
    throw RangeError("notFinite", message);
}

// Where an iteration of OptimizeRf left its waveform, or its cost, not
// finite: `x0`, `y0` the waveform as given (only the first iteration's
// fault can lie in it).
[[noreturn]] inline void explainIterationFault(const double* x0, const double* y0,
                                               const Waveform& w, const DesignGrid& grid,
                                               const PassSettings& settings, long long iteration)
{
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "iteration %lld: ", iteration);
    if (iteration == 1)
        checkDesignFields(x0, y0, w.N, grid, settings.dt, prefix);
    Index j = 0;
    while (j < w.N && std::isfinite(w.x[j]) && std::isfinite(w.y[j]))
        ++j;
    char where[64] = "the cost";
    if (j < w.N)
        std::snprintf(where, sizeof where, "sample %lld of the waveform",
                      static_cast<long long>(j + 1));
    char message[400];
    std::snprintf(message, sizeof message,
                  "%sthe passes took %s beyond the largest double (step kappa*dt = %s Hz, pull "
                  "2*kappa*dt*mu = %s per pass); see the help for the range that makes sense",
                  prefix, where, ValueText(settings.kappa * settings.dt).text,
                  ValueText(2.0 * settings.kappa * settings.dt * settings.mu).text);
    throw RangeError("notFinite", message);
}

}  // namespace bloch
