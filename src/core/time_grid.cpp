#include "time_grid.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "simd/fast_ensemble.h"

namespace bloch {

namespace {

// A length as the key of its bits: two durations are one length exactly when
// they are the same double.
std::uint64_t bitsOf(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

}  // namespace

StepLengths distinctLengths(const double* durations, Index N)
{
    StepLengths s;
    s.lengthOf.resize(N);
    std::unordered_map<std::uint64_t, std::uint32_t> index;
    for (Index k = 0; k < N; ++k) {
        const auto [at, added] =
            index.emplace(bitsOf(durations[k]), static_cast<std::uint32_t>(s.lengths.size()));
        if (added)
            s.lengths.push_back(durations[k]);
        s.lengthOf[k] = at->second;
    }
    return s;
}

TimeGrid gridOf(const StepLengths& s)
{
    return {s.lengthOf.size(), std::numeric_limits<double>::quiet_NaN(), s.lengths.size(),
            s.lengths.data(), s.lengthOf.data()};
}

TimeGrid makeTimeGrid(const double* durations, Index N, StepLengths& store)
{
    Index k = 1;
    while (k < N && bitsOf(durations[k]) == bitsOf(durations[0]))
        ++k;
    if (k >= N)
        return {N, N > 0 ? durations[0] : 0.0};
    store = distinctLengths(durations, N);
    return gridOf(store);
}

// The steps' starts (`middle` false; N + 1 of them, the last the end of the
// grid) or middles (N): for unequal steps the lengths before a step summed
// by Neumaier's method, `start` and its error `carry` together holding it.
static std::vector<double> stepTimes(const TimeGrid& grid, bool middle)
{
    const Index count = middle ? grid.N : grid.N + 1;
    const double at = middle ? 0.5 : 0.0;
    std::vector<double> t(count);
    if (grid.equalSteps()) {
        for (Index k = 0; k < count; ++k)
            t[k] = (static_cast<double>(k) + at) * grid.dt;
        return t;
    }
    double start = 0.0, carry = 0.0;
    for (Index k = 0; k < count; ++k) {
        const double dt = k < grid.N ? grid.stepLength(k) : 0.0;
        t[k] = (start + (carry + at * dt));
        const double sum = start + dt;
        carry += std::fabs(start) >= std::fabs(dt) ? (start - sum) + dt : (dt - sum) + start;
        start = sum;
    }
    return t;
}

std::vector<double> stepMiddles(const TimeGrid& grid)
{
    return stepTimes(grid, true);
}

std::vector<double> stepStarts(const TimeGrid& grid)
{
    return stepTimes(grid, false);
}

RfComponents makeRfComponents(const double* RFamp, const double* RFphase, Index N)
{
    RfComponents rf{std::vector<double>(N), std::vector<double>(N)};
    double* c = rf.rfx.data();
    double* s = rf.rfy.data();
    // cos and sin of every phase in SIMD lanes where the CPU has them (within
    // 1 ulp of libm's, and exactly 1 and 0 for phase 0, so that RF on the real
    // axis stays there), through libm otherwise.
    if (!simd::sincosLanes(RFphase, N, s, c, simd::fastestIsa())) {
        for (Index k = 0; k < N; ++k) {
            c[k] = std::cos(RFphase[k]);
            s[k] = std::sin(RFphase[k]);
        }
    }
    for (Index k = 0; k < N; ++k) {
        c[k] = RFamp[k] * c[k];
        s[k] = RFamp[k] * s[k];
    }
    return rf;
}

}  // namespace bloch
