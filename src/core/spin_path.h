#pragma once

// Where a spin is during each step. A spin with velocity v is at r + v*t, t
// from the start of the call. Over step k, [t_k, t_k + dt], the gradient's
// phase of that linear path is the integral of G.(r + v*t) dt, which is
// exactly G.(r + v*(t_k + dt/2))*dt: the step's off-resonance is that of the
// spin's position at the middle of the step (PulseSteps::tmid). A spin
// whose v is zero keeps its r through every step, as a spin without v does,
// bit for bit.

#include <vector>

#include "spin_arrays.h"
#include "time_grid.h"
#include "vec3.h"

namespace bloch {

inline Vec3 positionAt(const Vec3& r, const Vec3& v, double t)
{
    return {r.x + v.x * t, r.y + v.y * t, r.z + v.z * t};
}

// Spin i moves: some component of its velocity is not zero.
inline bool spinMoves(const SpinArrays& spins, Index i)
{
    return spins.moves() && (spins.vx[i] != 0.0 || spins.vy[i] != 0.0 || spins.vz[i] != 0.0);
}

inline Vec3 velocityOf(const SpinArrays& spins, Index i)
{
    return {spins.vx[i], spins.vy[i], spins.vz[i]};
}

// A spin that stays where it is.
// at(k) is where the spin is in step k; from(base, k) where it would be had
// it started from `base` (a walking spin's place, random_walk.h).
struct StillPath {
    Vec3 r;
    const Vec3& at(Index) const { return r; }
    const Vec3& from(const Vec3& base, Index) const { return base; }
};

// A spin on the line r + v*t, seen at each step's middle.
struct MovingPath {
    Vec3 r;
    Vec3 v;
    const double* tmid;
    Vec3 at(Index k) const { return positionAt(r, v, tmid[k]); }
    Vec3 from(const Vec3& base, Index k) const { return positionAt(base, v, tmid[k]); }
};

// Calls f with spin i's path: still where it does not move.
template <class F>
decltype(auto) withPathOf(const PulseSteps& pulse, const SpinArrays& spins, Index i, F&& f)
{
    if (spinMoves(spins, i))
        return f(MovingPath{spins.position(i), velocityOf(spins, i), pulse.tmid});
    return f(StillPath{spins.position(i)});
}

// A call's pulse with its step middles, formed once where the call's spins
// may move (a table with rows of v, a struct array with a moving spin), so
// that every chunk of its run shares them; otherwise the pulse as it is.
struct TimedPulse {
    std::vector<double> tmid;
    PulseSteps steps;

    TimedPulse(const PulseSteps& pulse, bool mayMove) : steps(pulse)
    {
        if (!mayMove || pulse.tmid || pulse.grid.N == 0)
            return;
        tmid = stepMiddles(pulse.grid);
        steps.tmid = tmid.data();
    }
    TimedPulse(const TimedPulse&) = delete;
    TimedPulse& operator=(const TimedPulse&) = delete;
};

// `pulse` as the loops take it for `spins`: where they move and the pulse has
// no step middles, a copy with them, formed into `store`. The callers that
// carry a call in chunks form them once for the call instead.
inline const PulseSteps& pulseFor(const PulseSteps& pulse, const SpinArrays& spins,
                                  PulseSteps& copy, std::vector<double>& store)
{
    if (!spins.moves() || pulse.tmid || pulse.grid.N == 0)
        return pulse;
    store = stepMiddles(pulse.grid);
    copy = pulse;
    copy.tmid = store.data();
    return copy;
}

}  // namespace bloch
