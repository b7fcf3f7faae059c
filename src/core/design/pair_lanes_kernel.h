#pragma once

// The design's spinor steps for W pairs at once, one pair per lane: the state
// track and the costate pass of cost_gradient.cpp, the same arithmetic to
// rounding. Written once over a lane type L (core/simd/lanes_<set>.h) and
// compiled once per instruction set (pair_lane_kernels.cpp).
//
// A step's matrix is exp(-i v.sigma) = c*I - i*(q.sigma), v = -pi*dt*B the
// half-angle vector (|v| = h, half the step's angle), c = cos h and
// q = (sin(h)/h)*v. Where no lane's step passes 90 degrees, c, sin(h)/h and
// the derivative's bend (c - sin(h)/h)/h^2 are polynomials in h^2 = |v|^2, as
// in the ensemble kernels' half-angle form (core/simd/half_angle_step.h): no
// square root, division or range reduction, shorter series for smaller
// steps, each within about 2^-58. Larger steps, and fields whose square
// leaves the double range, take the scalar step's order of operations with
// the lanes' sincos. Spinors turn, and the derivative's overlaps are formed,
// as complex products in Gauss's form (three real products for four, the
// rest in the adders, which the multiplies leave idle): a state step takes
// some 23 vector products, a state-and-costate step some 62, a costate step
// back over a kept state some 50. That form rounds a zero field's identity
// too (Im X_up comes back as (Im - Re) + Re): results agree with the scalar
// loop to rounding, not to the bit, in every form.
//
// Nothing here may call an inline function or template that code built for
// another instruction set also uses (see pair_lanes.h): only the lane type,
// these templates, the ensemble kernels' templates and libm.

#include <cfloat>

#include "../constants.h"
#include "../simd/scaled_field.h"
#include "../simd/half_angle_series.h"
#include "../simd/lane_sincos.h"
#include "pair_lanes.h"

namespace bloch::simd::pair_lanes {

// (cos h - sin(h)/h)/h^2 = sum over k >= 1 of (-1)^k * 2k/(2k+1)! * h^(2k-2),
// terms alternating and falling for h^2 < 1. The first left out, times the
// h^2 that the bend is multiplied by, stays below 2^-58 in every tier: 3
// terms up to the short tier's h^2 of 6.1e-4, 5 up to the middle one's
// 3.4e-2, 8 up to (pi/4)^2.
constexpr int kBendTerms = 8;
constexpr double kBend[kBendTerms] = {-2.0 / 6.0,
                                      4.0 / 120.0,
                                      -6.0 / 5040.0,
                                      8.0 / 362880.0,
                                      -10.0 / 39916800.0,
                                      12.0 / 6227020800.0,
                                      -14.0 / 1307674368000.0,
                                      16.0 / 355687428096000.0};
constexpr int kShortBend = 3;
constexpr int kMidBend = 5;

// A step as the kernels use it: c and q turn a spinor. Where the derivative
// is wanted, q = o*u, and the bend of the derivative is w*u_k*(u.S): u = v,
// o = sin(h)/h and w the bend series in the series form; u = n = B/|B|,
// o = sin h and w = c - sin(h)/h in the exact form.
template <class L>
struct Turn {
    using V = typename L::V;
    V c, sinc, qx, qy, qz;
    V o, ux, uy, uz, w;
};

// What a block holds through a run: its lanes' fields, the offsets' part
// of the half-angle vector (vz = -pi*dt*f) and the derivative's factor
// (negated, so that the sum takes a multiply-add).
template <class L>
struct BlockLanes {
    using V = typename L::V;
    V sc, sc2, f, vz, vz2, minusFactor;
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
                                              const BlockLanes<L>& p, const PairSteps& s,
                                              Index k, typename L::V h2, Turn<L>& t)
{
    using V = typename L::V;
    t.c = series<L, CosTerms>(cosTerms, h2);
    t.sinc = series<L, SincTerms>(sincTerms, h2);
    const V ax = L::set1(s.ax[k]), ay = L::set1(s.ay[k]);
    t.qz = t.sinc * p.vz;
    if (Derivative) {
        t.ux = p.sc * ax;
        t.uy = p.sc * ay;
        t.uz = p.vz;
        t.qx = t.sinc * t.ux;
        t.qy = t.sinc * t.uy;
        t.o = t.sinc;
        t.w = series<L, BendTerms>(kBend, h2);
    } else {
        const V q = t.sinc * p.sc;
        t.qx = q * ax;
        t.qy = q * ay;
    }
}

// The scalar step's order (spinorRotation): |B|, n = B/|B|, theta, sincos of
// h = theta/2, and sin(h)/h (1 where h = 0).
template <class L, bool Derivative>
[[gnu::noinline]] void exactTurn(const BlockLanes<L>& p, double x, double y, double dt,
                                 Turn<L>& t)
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
        t.o = s;
        t.ux = nx;
        t.uy = ny;
        t.uz = nz;
        t.w = c - t.sinc;
    }
}

// Step k's turn for every lane of the block. h^2 = sc^2*(ax^2 + ay^2) + vz^2
// with (ax, ay) = -pi*dt*(x, y) the waveform's part of the half-angle vector.
template <class L, bool Derivative>
[[gnu::always_inline]] inline void turnOf(const BlockLanes<L>& p, const PairSteps& s, Index k,
                                          Turn<L>& t)
{
    using namespace half_angle;
    const typename L::V h2 = L::mulAdd(p.sc2, L::set1(s.r2[k]), p.vz2);
    if (!L::anyBeyond(h2, kShortLimit))
        seriesTurn<L, kShortTerms, kShortTerms, kShortBend, Derivative>(kTaylorCos, kTaylorSinc,
                                                                       p, s, k, h2, t);
    else if (!L::anyBeyond(h2, kMidLimit))
        seriesTurn<L, kMidTerms, kMidTerms, kMidBend, Derivative>(kTaylorCos, kTaylorSinc, p, s,
                                                                 k, h2, t);
    else if (!L::anyBeyond(h2, half_angle::kLimit))
        seriesTurn<L, kCosTerms, kSincTerms, kBendTerms, Derivative>(kCos, kSinc, p, s, k, h2, t);
    else
        exactTurn<L, Derivative>(p, s.x[k], s.y[k], s.dt, t);
}

// The step's matrix as the Cayley-Klein pair a = c - i*qz, b = qy - i*qx,
// with the sums of parts that Gauss's three-product form of a complex
// product takes (z*w = (k + ...) for k = Re(w)*(Re z + Im z)): a, conj(a),
// b, conj(b). Three real products in place of four, their sums in the adder
// (which the multiplies leave free).
template <class L>
struct Pair {
    using V = typename L::V;
    V c, qx, qy, qz;
    V aS, aD, bS, bD;  // c - qz, c + qz, qy - qx, qy + qx
};

template <class L>
[[gnu::always_inline]] inline Pair<L> pairOf(const Turn<L>& t)
{
    return {t.c, t.qx, t.qy, t.qz, t.c - t.qz, t.c + t.qz, t.qy - t.qx, t.qy + t.qx};
}

// The step undone: the conjugate transpose, c + i*(q.sigma).
template <class L>
[[gnu::always_inline]] inline Pair<L> inverseOf(const Turn<L>& t)
{
    const typename L::V zero = L::set1(0.0);
    return {t.c, zero - t.qx, zero - t.qy, zero - t.qz,
            t.c + t.qz, t.c - t.qz, t.qx - t.qy, zero - (t.qy + t.qx)};
}

// Re + Im and Im - Re of both components of a spinor (re0, re1, im0, im1).
template <class L>
struct Sums {
    using V = typename L::V;
    V su, du, sd, dd;
};

template <class L>
[[gnu::always_inline]] inline Sums<L> sumsOf(const typename L::V (&X)[4])
{
    return {X[0] + X[2], X[2] - X[0], X[1] + X[3], X[3] - X[1]};
}

// X turned by the step: up' = a*up - conj(b)*down, down' = b*up +
// conj(a)*down (rotateSpinor's matrix).
template <class L>
[[gnu::always_inline]] inline void rotate(const Pair<L>& u, const Sums<L>& x,
                                          typename L::V (&X)[4])
{
    using V = typename L::V;
    const V m = L::mulSub(X[0], u.aS, X[1] * u.bD);
    const V n = L::mulAdd(X[0], u.bS, X[1] * u.aD);
    X[0] = L::mulAdd(u.qz, x.su, L::mulAdd(u.qx, x.sd, m));
    X[2] = L::mulSub(u.c, x.du, L::mulSub(u.qy, x.dd, m));
    X[1] = L::mulSub(u.qx, x.su, L::mulSub(u.qz, x.sd, n));
    X[3] = L::mulAdd(u.qy, x.du, L::mulAdd(u.c, x.dd, n));
}

template <class L>
BlockLanes<L> lanesOf(const PairBlock& b, double dt)
{
    BlockLanes<L> p;
    p.sc = L::load(b.sc);
    p.sc2 = p.sc * p.sc;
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
        rotate<L>(pairOf<L>(t), sumsOf<L>(X), X);
    }
    storeSpinor<L>(b.psi, X);
}

// dR/dv_k = -(q_k*O + sinc*S_k + w*u_k*(u.S)), O = Re(lambda^H psi) and
// S_k = Re(i*lambda^H sigma_k psi), psi (P) before the step and lambda (Q)
// after it (overlapDerivative in cost_gradient.cpp); the lanes' factor
// times it is added into gx[0], gy[0]. O and S are the four products
// conj(lambda_a)*psi_b, in Gauss's form with the sums x of psi that its
// turn takes as well.
template <class L>
[[gnu::always_inline]] inline void addDerivative(const BlockLanes<L>& p, const Turn<L>& t,
                                                 const typename L::V (&P)[4], const Sums<L>& x,
                                                 const typename L::V (&Q)[4], double* gx,
                                                 double* gy)
{
    using V = typename L::V;
    // conj(lambda_a) = (Q_ar, -Q_ai): k = P_br*(Q_ar - Q_ai), then
    // Re = k + Q_ai*(P_br + P_bi), Im = k + Q_ar*(P_bi - P_br).
    const V lu = Q[0] - Q[2], ld = Q[1] - Q[3];
    const V kuu = P[0] * lu, kdd = P[1] * ld, kud = P[1] * lu, kdu = P[0] * ld;
    const V O = L::mulAdd(Q[2], x.su, L::mulAdd(Q[3], x.sd, kuu + kdd));
    const V Sz = L::mulSub(Q[1], x.dd, L::mulSub(Q[0], x.du, kdd - kuu));
    const V minusSx = L::mulAdd(Q[0], x.dd, L::mulAdd(Q[1], x.du, kud + kdu));
    const V Sy = L::mulSub(Q[2], x.sd, L::mulSub(Q[3], x.su, kud - kdu));
    const V uS = L::mulAdd(t.uy, Sy, L::mulSub(t.uz, Sz, t.ux * minusSx));
    const V T = L::mulAdd(t.w, uS, t.o * O);
    const V dx = L::mulSub(t.ux, T, t.sinc * minusSx);
    const V dy = L::mulAdd(t.uy, T, t.sinc * Sy);
    L::store(gx, L::mulAdd(p.minusFactor, dx, L::load(gx)));
    L::store(gy, L::mulAdd(p.minusFactor, dy, L::load(gy)));
}

// State and costate forward together (the costate from its start).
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
        const Pair<L> u = pairOf<L>(t);
        rotate<L>(u, sumsOf<L>(Q), Q);
        const Sums<L> x = sumsOf<L>(P);
        addDerivative<L>(p, t, P, x, Q, gx, gy);
        rotate<L>(u, x, P);
    }
    storeSpinor<L>(b.psi, P);
    storeSpinor<L>(b.lambda, Q);
}

// The state pass keeping the state before every step: psi_k at
// track + (k - k0)*4*W, its four rows of W.
template <class L>
void pairTrack(const PairSteps& s, PairBlock& b, Index k0, Index k1, double* track)
{
    using V = typename L::V;
    const BlockLanes<L> p = lanesOf<L>(b, s.dt);
    V X[4];
    loadSpinor<L>(b.psi, X);
    for (Index k = k0; k < k1; ++k, track += 4 * L::W) {
        for (int r = 0; r < 4; ++r)
            L::store(track + r * L::W, X[r]);
        Turn<L> t;
        turnOf<L, false>(p, s, k, t);
        rotate<L>(pairOf<L>(t), sumsOf<L>(X), X);
    }
    storeSpinor<L>(b.psi, X);
}

// The costate carried back from the end (lambda_N = T, lambda_k =
// U_k^H lambda_(k+1)), steps k1 - 1 down to k0, the state read from the
// track: one turn per step in place of two.
template <class L>
void pairGradientsBack(const PairSteps& s, PairBlock& b, Index k0, Index k1,
                       const double* track, const PairSums& sums)
{
    using V = typename L::V;
    const BlockLanes<L> p = lanesOf<L>(b, s.dt);
    V P[4], Q[4];
    loadSpinor<L>(b.lambda, Q);
    for (Index k = k1; k-- > k0;) {
        Turn<L> t;
        turnOf<L, true>(p, s, k, t);
        const double* at = track + (k - k0) * 4 * L::W;
        for (int r = 0; r < 4; ++r)
            P[r] = L::load(at + r * L::W);
        const Sums<L> x = sumsOf<L>(P);
        addDerivative<L>(p, t, P, x, Q, sums.gx + (k - k0) * L::W, sums.gy + (k - k0) * L::W);
        rotate<L>(inverseOf<L>(t), sumsOf<L>(Q), Q);
    }
    storeSpinor<L>(b.lambda, Q);
}

}  // namespace bloch::simd::pair_lanes
