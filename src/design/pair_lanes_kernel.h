#pragma once

// The design's spinor steps for W pairs at once, one pair per lane: the state
// track and the costate pass of cost_gradient.cpp, the same arithmetic to
// rounding. Written once over a lane type L (core/simd/lanes_<set>.h) and
// compiled once per instruction set (pair_lanes_<set>.cpp).
//
// A step's matrix is exp(-i v.sigma) = c*I - i*(q.sigma), v = -pi*dt*B the
// half-angle vector (|v| = h, half the step's angle), c = cos h and
// q = (sin(h)/h)*v. Where no lane's step passes 90 degrees, c, sin(h)/h and
// the derivative's bend (c - sin(h)/h)/h^2 are polynomials in h^2 = |v|^2, as
// in the ensemble kernels' half-angle form (core/simd/block_kernel.h): no
// square root, division or range reduction, shorter series for smaller
// steps, each within about 2^-58. Larger steps, and fields whose square
// leaves the double range, take the scalar step's order of operations with
// the lanes' sincos. A zero field is the identity, exactly, in either form.
//
// Nothing here may call an inline function or template that code built for
// another instruction set also uses (see pair_lanes.h): only the lane type,
// these templates, the ensemble kernels' templates and libm.

#include <cfloat>

#include "../core/constants.h"
#include "../core/simd/block_kernel.h"
#include "../core/simd/half_angle_series.h"
#include "../core/simd/lane_sincos.h"
#include "pair_lanes.h"

namespace bloch::simd::pair_lanes {

// (cos h - sin(h)/h)/h^2 = sum over k >= 1 of (-1)^k * 2k/(2k+1)! * h^(2k-2),
// terms alternating and falling for h^2 < 1. The first left out, times the
// h^2 that the bend is multiplied by, stays below 2^-60 in every tier: 4
// terms up to the short tier's h^2 of 6.1e-4, 6 up to the middle one's
// 3.4e-2, 9 up to (pi/4)^2.
constexpr int kBendTerms = 9;
constexpr double kBend[kBendTerms] = {-2.0 / 6.0,
                                      4.0 / 120.0,
                                      -6.0 / 5040.0,
                                      8.0 / 362880.0,
                                      -10.0 / 39916800.0,
                                      12.0 / 6227020800.0,
                                      -14.0 / 1307674368000.0,
                                      16.0 / 355687428096000.0,
                                      -18.0 / 121645100408832000.0};
constexpr int kShortBend = 4;
constexpr int kMidBend = 6;

// A step as the kernels use it: c and q turn a spinor; where the derivative
// is wanted, its bend w*u_k*(u.S) with u = v and w the bend series (series
// form), or u = n = B/|B| and w = c - sin(h)/h (exact form).
template <class L>
struct Turn {
    using V = typename L::V;
    V c, sinc, qx, qy, qz;
    V ux, uy, uz, w;
};

// What a block holds through a run: its lanes' fields and the derivative's
// factor (negated, so that the sum takes a multiply-add).
template <class L>
struct BlockLanes {
    using V = typename L::V;
    V sc, f, vz, vz2, minusFactor;
};

template <class L, int n>
[[gnu::always_inline]] inline typename L::V series(const double* a, typename L::V z)
{
    typename L::V p = L::set1(a[n - 1]);
    for (int k = n - 2; k >= 0; --k)
        p = L::mulAdd(p, z, L::set1(a[k]));
    return p;
}

template <class L, int CosTerms, int SincTerms, int BendTerms, bool Derivative>
[[gnu::always_inline]] inline void seriesTurn(const double* cosTerms, const double* sincTerms,
                                              typename L::V vx, typename L::V vy,
                                              typename L::V vz, typename L::V h2, Turn<L>& t)
{
    t.c = series<L, CosTerms>(cosTerms, h2);
    t.sinc = series<L, SincTerms>(sincTerms, h2);
    t.qx = t.sinc * vx;
    t.qy = t.sinc * vy;
    t.qz = t.sinc * vz;
    if (Derivative) {
        t.ux = vx;
        t.uy = vy;
        t.uz = vz;
        t.w = series<L, BendTerms>(kBend, h2);
    }
}

// The scalar step's order (spinorRotation): |B|, n = B/|B|, theta, sincos of
// h = theta/2, and sin(h)/h (1 where h = 0).
template <class L, bool Derivative>
[[gnu::noinline]] void exactTurn(const BlockLanes<L>& p, double x, double y, double dt, Turn<L>& t)
{
    using V = typename L::V;
    const V bx = p.sc * L::set1(x);
    const V by = p.sc * L::set1(y);
    const V bz = p.f;
    V b = L::sqrt(bx * bx + by * by + bz * bz);
    if (L::anyBeyond(b, DBL_MAX))
        b = scaledMagnitude<L>(bx, by, bz);
    // Zero-field rule per lane: divisor 1 gives n = 0 and h = 0, the identity.
    const V d = L::oneWhereZero(b);
    const V nx = bx / d, ny = by / d, nz = bz / d;
    V theta = (L::set1(-kTwoPi) * b) * L::set1(dt);
    if (L::anyBeyond(theta, DBL_MAX))
        theta = scaledAngle<L>(b, dt);
    const V h = theta * L::set1(0.5);
    V s, c;
    L::sincos(h, s, c);
    // s/h, and 1 where h = 0 (where s = 0 too): hz - h is 0 elsewhere.
    const V hz = L::oneWhereZero(h);
    t.c = c;
    t.sinc = (s + (hz - h)) / hz;
    t.qx = s * nx;
    t.qy = s * ny;
    t.qz = s * nz;
    if (Derivative) {
        t.ux = nx;
        t.uy = ny;
        t.uz = nz;
        t.w = c - t.sinc;
    }
}

// Step k's turn for every lane of the block.
template <class L, bool Derivative>
[[gnu::always_inline]] inline void turnOf(const BlockLanes<L>& p, const PairSteps& s, Index k,
                                          Turn<L>& t)
{
    using namespace half_angle;
    using V = typename L::V;
    const double minusPiDt = -kPi * s.dt;
    const V vx = p.sc * L::set1(minusPiDt * s.x[k]);
    const V vy = p.sc * L::set1(minusPiDt * s.y[k]);
    const V h2 = L::mulAdd(vx, vx, L::mulAdd(vy, vy, p.vz2));
    if (!L::anyBeyond(h2, kShortLimit))
        seriesTurn<L, kShortTerms, kShortTerms, kShortBend, Derivative>(kTaylorCos, kTaylorSinc,
                                                                       vx, vy, p.vz, h2, t);
    else if (!L::anyBeyond(h2, kMidLimit))
        seriesTurn<L, kMidTerms, kMidTerms, kMidBend, Derivative>(kTaylorCos, kTaylorSinc, vx, vy,
                                                                 p.vz, h2, t);
    else if (!L::anyBeyond(h2, half_angle::kLimit))
        seriesTurn<L, kCosTerms, kSincTerms, kBendTerms, Derivative>(kCos, kSinc, vx, vy, p.vz,
                                                                    h2, t);
    else
        exactTurn<L, Derivative>(p, s.x[k], s.y[k], s.dt, t);
}

// X turned by the step (rotateSpinor's formulas, with q = s*n).
template <class L>
[[gnu::always_inline]] inline void rotate(const Turn<L>& t, typename L::V (&X)[4])
{
    using V = typename L::V;
    const V re0 = X[0], re1 = X[1], im0 = X[2], im1 = X[3];
    X[0] = L::mulAdd(t.c, re0, L::mulAdd(t.qz, im0, L::mulSub(t.qx, im1, t.qy * re1)));
    X[1] = L::mulAdd(t.c, re1, L::mulAdd(t.qy, re0, L::mulSub(t.qx, im0, t.qz * im1)));
    X[2] = L::mulSub(t.c, im0, L::mulAdd(t.qz, re0, L::mulAdd(t.qx, re1, t.qy * im1)));
    X[3] = L::mulAdd(t.c, im1, L::mulAdd(t.qy, im0, L::mulSub(t.qz, re1, t.qx * re0)));
}

template <class L>
BlockLanes<L> lanesOf(const PairBlock& b, double dt)
{
    BlockLanes<L> p;
    p.sc = L::load(b.sc);
    p.f = L::load(b.f);
    p.vz = L::set1(-kPi * dt) * p.f;
    p.vz2 = p.vz * p.vz;
    p.minusFactor = L::set1(0.0) - L::load(b.factor);
    return p;
}

template <class L>
void loadSpinor(const double (&rows)[4][kPairLanes], typename L::V (&X)[4])
{
    for (int r = 0; r < 4; ++r)
        X[r] = L::load(rows[r]);
}

template <class L>
void storeSpinor(double (&rows)[4][kPairLanes], const typename L::V (&X)[4])
{
    for (int r = 0; r < 4; ++r)
        L::store(rows[r], X[r]);
}

template <class L>
void pairStates(const PairSteps& s, PairBlock& b, Index k0, Index k1)
{
    using V = typename L::V;
    const BlockLanes<L> p = lanesOf<L>(b, s.dt);
    V X[4];
    loadSpinor<L>(b.psi, X);
    for (Index k = k0; k < k1; ++k) {
        Turn<L> t;
        turnOf<L, false>(p, s, k, t);
        rotate<L>(t, X);
    }
    storeSpinor<L>(b.psi, X);
}

// dR/dv_k = -(q_k*O + sinc*S_k + w*u_k*(u.S)), O = Re(lambda^H psi) and
// S_k = Re(i*lambda^H sigma_k psi), psi before the step and lambda after it
// (overlapDerivative in cost_gradient.cpp); the lanes' factor times it is
// added into the sums.
template <class L>
void pairGradients(const PairSteps& s, PairBlock& b, Index k0, Index k1, const PairSums& sums)
{
    using V = typename L::V;
    const BlockLanes<L> p = lanesOf<L>(b, s.dt);
    V P[4], Q[4];
    loadSpinor<L>(b.psi, P);
    loadSpinor<L>(b.lambda, Q);
    double* gx = sums.gx;
    double* gy = sums.gy;
    for (Index k = k0; k < k1; ++k, gx += L::W, gy += L::W) {
        Turn<L> t;
        turnOf<L, true>(p, s, k, t);
        rotate<L>(t, Q);
        // conj(L) P products (L = Q after the step).
        const V O =
            L::mulAdd(Q[0], P[0], L::mulAdd(Q[2], P[2], L::mulAdd(Q[1], P[1], Q[3] * P[3])));
        const V Sx =
            L::mulSub(Q[2], P[1], L::mulAdd(Q[0], P[3], L::mulSub(Q[1], P[2], Q[3] * P[0])));
        const V Sy =
            L::mulAdd(Q[0], P[1], L::mulSub(Q[2], P[3], L::mulAdd(Q[1], P[0], Q[3] * P[2])));
        const V Sz =
            L::mulAdd(Q[1], P[3], L::mulSub(Q[2], P[0], L::mulAdd(Q[3], P[1], Q[0] * P[2])));
        const V wuS = t.w * L::mulAdd(t.ux, Sx, L::mulAdd(t.uy, Sy, t.uz * Sz));
        const V dx = L::mulAdd(t.qx, O, L::mulAdd(t.sinc, Sx, t.ux * wuS));
        const V dy = L::mulAdd(t.qy, O, L::mulAdd(t.sinc, Sy, t.uy * wuS));
        L::store(gx, L::mulAdd(p.minusFactor, dx, L::load(gx)));
        L::store(gy, L::mulAdd(p.minusFactor, dy, L::load(gy)));
        rotate<L>(t, P);
    }
    storeSpinor<L>(b.psi, P);
    storeSpinor<L>(b.lambda, Q);
}

}  // namespace bloch::simd::pair_lanes
