#pragma once

// The half-angle (quaternion) form of a step: the rotation of steps that
// turn no lane by more than 90 degrees, and the turn it gives.
//
// The same rule as block_kernel.h: nothing here may call an inline function
// or template that code built for another instruction set also uses; only
// the lane type, these templates and libm.

#include "block_spins.h"
#include "half_angle_series.h"
#include "pass_rows.h"
#include "pass_turns.h"
#include "step_constants.h"

namespace bloch::simd {

// A step that turns no lane by more than 90 degrees takes the half-angle form:
// with the vector x = pi*dt*B (|x| = x, half the step's angle) the step is the
// unit quaternion (cos x, -(sin x / x)*x), and cos x and sin(x)/x are even in
// x, so both are polynomials in x^2 = |x|^2: no square root, no division, no
// range reduction, and nothing in it waits for M. For x <= pi/4 the
// polynomials are fdlibm's sin and cos kernels (lane_sincos.h), within about
// 2^-58 of either; lanes that turn by less take Taylor series of fewer terms,
// within 2^-58 as well (half_angle_series.h). Any larger step (and a field
// whose square leaves the double range, or a NaN) takes the exact form, which
// is the scalar reference's order of operations with the vectorised sincos. A
// zero field gives cos x = 1 and a zero vector part, so M comes back as it
// went in (but for the sign of a zero).

// The first `Terms` terms of a series in x2.
template <class L, int Terms>
typename L::V evenSeries(const typename L::V* term, typename L::V x2)
{
    typename L::V sum = term[Terms - 1];
    for (int j = Terms - 2; j >= 0; --j)
        sum = L::mulAdd(sum, x2, term[j]);
    return sum;
}

// The unit quaternion (w, u) of a step, with u2 = 2*u.
template <class L>
struct HalfAngle {
    typename L::V w, ux, uy, uz, u2x, u2y, u2z;
};

// M turned by the quaternion: M + 2*w*(u x M) + 2*u x (u x M), as
// t = (2*u) x M and M + w*t + u x t (the doublings are additions, which
// leave the multiply units free).
template <class L>
inline __attribute__((always_inline)) void quaternionTurn(const HalfAngle<L>& q, typename L::V& X,
                                                          typename L::V& Y, typename L::V& Z)
{
    using V = typename L::V;
    const V tx = L::mulSub(q.u2y, Z, q.u2z * Y);
    const V ty = L::mulSub(q.u2z, X, q.u2x * Z);
    const V tz = L::mulSub(q.u2x, Y, q.u2y * X);
    const V vx = L::mulSub(q.uy, tz, q.uz * ty);
    const V vy = L::mulSub(q.uz, tx, q.ux * tz);
    const V vz = L::mulSub(q.ux, ty, q.uy * tx);
    X = L::mulAdd(q.w, tx, X + vx);
    Y = L::mulAdd(q.w, ty, Y + vy);
    Z = L::mulAdd(q.w, tz, Z + vz);
}

// x = pi*dt*B and x^2 = |x|^2 of step j of a pass: the field formed from
// parts already scaled by pi*dt (the offsets' two shares first, and the
// offset all spins share where the job has one, then each gradient's product
// fused with its addition), so that no lane multiplies by dt or pi.
template <class L>
struct HalfAngleVector {
    typename L::V xx, xy, xz, x2;
};

template <class L, class Tx, class Len>
inline __attribute__((always_inline)) HalfAngleVector<L> halfAngleVector(
    const StepConstants<L>& k, const Len& len, const PassRows& r, const BlockSpins<L>& p,
    const Tx& tx, Index s0, int j)
{
    using V = typename L::V;
    HalfAngleVector<L> x;
    V xoff = len.offsets(p, r, j, k.pi);
    if (r.hasCommon)
        xoff = xoff + L::set1(r.common[j]);
    V px, py, pz;
    len.positions(p, r, j, px, py, pz);
    x.xz = L::mulAdd(pz, L::set1(r.gz[j]),
                     L::mulAdd(py, L::set1(r.gy[j]), L::mulAdd(px, L::set1(r.gx[j]), xoff)));
    tx.halfAngle(r, j, s0 + j, len.dt(s0 + j), k.pi, x.xx, x.xy);
    x.x2 = L::mulAdd(x.xz, x.xz, L::mulAdd(x.xy, x.xy, x.xx * x.xx));
    return x;
}

// Which series the lanes of a step take: one tier where every lane's x^2
// lies within it, Blend where the lanes need different tiers, Exact where
// some lane is beyond the half-angle form (or NaN).
enum class Series { Short, Mid, Full, Blend, Exact };

template <class L>
inline __attribute__((always_inline)) Series seriesOf(typename L::V x2)
{
    using namespace half_angle;
    if (!L::anyBeyond(x2, kShortLimit))
        return Series::Short;
    if (!L::anyBeyond(x2, kMidLimit))
        return L::allBeyond(x2, kShortLimit) ? Series::Mid : Series::Blend;
    if (!L::anyBeyond(x2, kLimit))
        return L::allBeyond(x2, kMidLimit) ? Series::Full : Series::Blend;
    return Series::Exact;
}

// cos x and -sin(x)/x by the tier that every lane takes (Short, Mid or Full).
template <class L>
inline __attribute__((always_inline)) void tierSeries(const StepConstants<L>& k, Series tier,
                                                      typename L::V x2, typename L::V& w,
                                                      typename L::V& a)
{
    using namespace half_angle;
    if (tier == Series::Short) {
        w = evenSeries<L, kShortTerms>(k.midCos, x2);
        a = evenSeries<L, kShortTerms>(k.midAxis, x2);
    } else if (tier == Series::Mid) {
        w = evenSeries<L, kMidTerms>(k.midCos, x2);
        a = evenSeries<L, kMidTerms>(k.midAxis, x2);
    } else {
        w = evenSeries<L, kCosTerms>(k.cosTerm, x2);
        a = evenSeries<L, kSincTerms>(k.axisTerm, x2);
    }
}

// cos x and -sin(x)/x where the lanes straddle a tier's limit: the longest
// tier that some lane needs, and in the lanes within a shorter tier's limit,
// that tier's, so that each lane has what its own tier gives it.
template <class L>
inline __attribute__((always_inline)) void blendedSeries(const StepConstants<L>& k,
                                                         typename L::V x2, typename L::V& w,
                                                         typename L::V& a)
{
    using namespace half_angle;
    if (!L::anyBeyond(x2, kMidLimit)) {
        w = evenSeries<L, kMidTerms>(k.midCos, x2);
        a = evenSeries<L, kMidTerms>(k.midAxis, x2);
    } else {
        w = evenSeries<L, kCosTerms>(k.cosTerm, x2);
        a = evenSeries<L, kSincTerms>(k.axisTerm, x2);
        if (!L::allBeyond(x2, kMidLimit)) {
            w = L::whereAtMost(x2, kMidLimit, evenSeries<L, kMidTerms>(k.midCos, x2), w);
            a = L::whereAtMost(x2, kMidLimit, evenSeries<L, kMidTerms>(k.midAxis, x2), a);
        }
    }
    if (!L::allBeyond(x2, kShortLimit)) {
        w = L::whereAtMost(x2, kShortLimit, evenSeries<L, kShortTerms>(k.midCos, x2), w);
        a = L::whereAtMost(x2, kShortLimit, evenSeries<L, kShortTerms>(k.midAxis, x2), a);
    }
}

// M (and the imaginary vector) turned by the quaternion (w, u).
template <class L, bool Imag>
inline __attribute__((always_inline)) void halfAngleTurn(BlockM<L>& m, typename L::V w,
                                                         typename L::V ux, typename L::V uy,
                                                         typename L::V uz)
{
    HalfAngle<L> q;
    q.w = w;
    q.ux = ux;
    q.uy = uy;
    q.uz = uz;
    q.u2x = ux + ux;
    q.u2y = uy + uy;
    q.u2z = uz + uz;
    quaternionTurn<L>(q, m.Mx, m.My, m.Mz);
    if (Imag)
        quaternionTurn<L>(q, m.Mix, m.Miy, m.Miz);
}

// Step j's quaternion where every lane's x^2 allows the half-angle form:
// each lane by the shortest series its own x^2 allows (so that, among such
// steps, a spin's bits do not depend on the spins beside it in its block,
// nor on how the steps are cut into passes). False, with nothing formed,
// where some lane needs the exact form, which the whole block then takes.
template <class L, class Tx, class Len>
inline __attribute__((always_inline)) bool halfAngleRotation(const StepConstants<L>& k,
                                                             const Len& len, const PassRows& r,
                                                             const BlockSpins<L>& p,
                                                             const Tx& tx, Index s0, int j,
                                                             PassTurns<L>& q)
{
    const HalfAngleVector<L> x = halfAngleVector<L, Tx, Len>(k, len, r, p, tx, s0, j);
    const Series tier = seriesOf<L>(x.x2);
    if (tier == Series::Exact)
        return false;
    typename L::V w, a;
    if (tier == Series::Blend)
        blendedSeries<L>(k, x.x2, w, a);
    else
        tierSeries<L>(k, tier, x.x2, w, a);
    q.w[j] = w;
    q.ux[j] = a * x.xx;
    q.uy[j] = a * x.xy;
    q.uz[j] = a * x.xz;
    return true;
}

}  // namespace bloch::simd
