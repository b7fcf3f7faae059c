#pragma once

// The ensemble step loop shared by every simulator whose spins are independent:
// spins outer, steps inner, one rotate-and-relax step per spin and step. What
// differs between simulators is only how a spin sees the RF, which a transmit
// policy supplies:
//
//   policy.forSpin(i) returns a per-spin source `rf` with
//   rf(k, bx, by) writing the transverse field of step k for that spin.
//
// The signal recorders run the same loop with a recording that sees each
// spin's magnetisation before and after every step:
//
//   recording.forSpin(i) returns `seen` with seen.before(k, M, Mi) and
//   seen.after(k, M, Mi), Mi the imaginary vector (zero when not carried).
//
// Spins outer, steps inner, even for a recorder: every element of a per-step
// sum still starts from zero and takes the spins in spin order, so the sums
// are the same to the bit as with steps outer, and a spin's state stays in
// registers for the whole pulse.

#include <cmath>
#include <vector>

#include "random_walk.h"
#include "relax_factors.h"
#include "rotation_step.h"
#include "spin_arrays.h"
#include "spin_path.h"
#include "stop_check.h"
#include "time_grid.h"

namespace bloch {

// B1 as a real scale on both RF components (the real part of the spin's B1).
// B1 = 1 reproduces the RF exactly, which is the ideal transmitter.
struct ScaledRf {
    const double* rfx;
    const double* rfy;
    double B1;
    void operator()(Index k, double& bx, double& by) const
    {
        bx = B1 * rfx[k];
        by = B1 * rfy[k];
    }
};

struct RealScaleTransmit {
    const PulseSteps& pulse;
    const double* B1;  // one real scale per spin
    ScaledRf forSpin(Index i) const { return {pulse.rfx, pulse.rfy, B1[i]}; }
};

// The RF exactly as the pulse gives it: an ideal transmitter, no B1 at all.
struct PlainRf {
    const double* rfx;
    const double* rfy;
    void operator()(Index k, double& bx, double& by) const
    {
        bx = rfx[k];
        by = rfy[k];
    }
};

struct IdealTransmit {
    const PulseSteps& pulse;
    PlainRf forSpin(Index) const { return {pulse.rfx, pulse.rfy}; }
};

// B1 as a complex sensitivity a*exp(i*phi): bx + i*by = B1*(rfx + i*rfy), the
// RF scaled by a and turned by phi. A sensitivity on the real axis (phi = 0)
// scales alone, so it gives exactly what the real scale gives, bit for bit,
// rather than through a turn by cos 0 = 1 and sin 0 = 0.
struct TurnedRf {
    const double* rfx;
    const double* rfy;
    double a;
    double cosPhi;
    double sinPhi;
    bool turned;  // phi != 0
    void operator()(Index k, double& bx, double& by) const
    {
        if (!turned) {
            bx = a * rfx[k];
            by = a * rfy[k];
        } else {
            bx = a * (cosPhi * rfx[k] - sinPhi * rfy[k]);
            by = a * (sinPhi * rfx[k] + cosPhi * rfy[k]);
        }
    }
};

struct ComplexScaleTransmit {
    const PulseSteps& pulse;
    const double* a;    // gain per spin; a real B1 keeps its sign here
    const double* phi;  // phase per spin, rad
    TurnedRf forSpin(Index i) const
    {
        return {pulse.rfx, pulse.rfy, a[i], std::cos(phi[i]), std::sin(phi[i]), phi[i] != 0.0};
    }
};

// Several transmit channels at once: the field at the spin is the sum of every
// channel's RF weighted by that spin's complex sensitivity to the channel,
//   bx + i*by = sum over c of a_c*exp(i*phi_c) * RFamp_c[k]*exp(i*RFphase_c[k]),
// formed in polar form per channel and summed in channel order from zero.
struct ChannelSumRf {
    const double* const* RFamp;    // one waveform per channel, Hz
    const double* const* RFphase;  // one waveform per channel, rad
    Index C;
    const double* a;    // this spin's C gains
    const double* phi;  // this spin's C phases, rad
    void operator()(Index k, double& bx, double& by) const
    {
        bx = 0.0;
        by = 0.0;
        for (Index c = 0; c < C; ++c) {
            const double amp = a[c] * RFamp[c][k];
            const double angle = phi[c] + RFphase[c][k];
            bx += amp * std::cos(angle);
            by += amp * std::sin(angle);
        }
    }
};

struct ChannelSumTransmit {
    const double* const* RFamp;
    const double* const* RFphase;
    Index C;
    const double* a;    // C gains per spin, spin after spin
    const double* phi;  // C phases per spin, spin after spin
    ChannelSumRf forSpin(Index i) const { return {RFamp, RFphase, C, a + i * C, phi + i * C}; }
};

// The simulators record nothing.
struct NoRecording {
    struct Seen {
        void before(Index, const Vec3&, const Vec3&) const {}
        void after(Index, const Vec3&, const Vec3&) const {}
    };
    Seen forSpin(Index) const { return {}; }
};

// Each spin's relaxation factors for every distinct step length of `grid`,
// spins [i0, i1), lengthCount() of them per spin, spin after spin: formed
// once per spin and length, not once per step.
inline void relaxTable(const TimeGrid& grid, const SpinArrays& spins, Index i0, Index i1,
                       std::vector<RelaxFactors>& E)
{
    const Index D = grid.lengthCount();
    E.resize((i1 - i0) * D);
    for (Index i = i0; i < i1; ++i)
        for (Index d = 0; d < D; ++d)
            E[(i - i0) * D + d] = makeRelaxFactors(grid.length(d), spins.T1[i], spins.T2[i]);
}

// Steps [k0, k1) of spin i, the relaxation factors of step k given by
// factors(k), its position in step k path.at(k) (spin_path.h); M is read
// from and written back to `spins`, so that runs of steps one after another
// give what one run of all steps gives. A spin that Walks (random_walk.h)
// starts from *at and moves after every step, its position in step k the
// path's rebased on where the walk has taken it; where it ends goes back
// into *at, for the next run of its steps.
template <bool CarryImaginary, bool Walks = false, class SpinRf, class Seen, class Factors,
          class Path>
void stepSpinWith(const PulseSteps& pulse, const SpinRf& rf, SpinArrays& spins, Index i,
                  const Factors& factors, const Seen& seen, Index k0, Index k1, const Path& path,
                  Vec3* at = nullptr)
{
    const TimeGrid& grid = pulse.grid;
    const double M0 = recoveryTarget(spins.T1[i], spins.M0[i]);
    const double cs = spins.cs[i];
    const double B0 = spins.B0[i];
    Vec3 r = Walks ? *at : Vec3{};
    const double D = Walks ? spins.D[i] : 0.0;
    Vec3 M{spins.Mx[i], spins.My[i], spins.Mz[i]};
    Vec3 Mi;
    if (CarryImaginary)
        Mi = {spins.Mix[i], spins.Miy[i], spins.Miz[i]};

    for (Index k = k0; k < k1; ++k) {
        seen.before(k, M, Mi);
        FieldSample B;
        rf(k, B.bx, B.by);
        B.bz = offResonance(Walks ? path.from(r, k) : path.at(k), cs, pulse.Gx[k], pulse.Gy[k],
                            pulse.Gz[k]) +
               B0;
        if (pulse.common)
            B.bz += pulse.common[k];
        const StepRotation R = stepRotation(B, grid.stepLength(k), Sense::Forward);
        const RelaxFactors Ek = factors(k);
        M = relax(rotate(R, M), Ek, M0);
        if (CarryImaginary)
            Mi = relax(rotate(R, Mi), Ek, M0);
        seen.after(k, M, Mi);
        if (Walks)
            r = walkStep(r, walkSpread(D, grid.stepLength(k)), spins.seed, spins.first + i, k);
    }
    if (Walks)
        *at = r;

    spins.Mx[i] = M.x;
    spins.My[i] = M.y;
    spins.Mz[i] = M.z;
    if (CarryImaginary) {
        spins.Mix[i] = Mi.x;
        spins.Miy[i] = Mi.y;
        spins.Miz[i] = Mi.z;
    }
}

// stepSpinWith, spin i's factors per distinct step length given as E; or, with
// E null, formed step by step (a grid on which no length repeats).
template <bool CarryImaginary, bool Walks = false, class SpinRf, class Seen>
void stepSpin(const PulseSteps& pulse, const SpinRf& rf, SpinArrays& spins, Index i,
              const RelaxFactors* E, const Seen& seen, Index k0, Index k1, Vec3* at = nullptr)
{
    const TimeGrid& grid = pulse.grid;
    withPathOf(pulse, spins, i, [&](const auto& path) {
        if (E) {
            stepSpinWith<CarryImaginary, Walks>(
                pulse, rf, spins, i, [&grid, E](Index k) { return E[grid.lengthIndex(k)]; },
                seen, k0, k1, path, at);
        } else {
            const double T1 = spins.T1[i], T2 = spins.T2[i];
            stepSpinWith<CarryImaginary, Walks>(
                pulse, rf, spins, i,
                [&grid, T1, T2](Index k) { return makeRelaxFactors(grid.stepLength(k), T1, T2); },
                seen, k0, k1, path, at);
        }
    });
}

// stepSpin, M real or complex as spin i carries it, walking where it diffuses
// from *at (its place at step k0).
template <class SpinRf, class Seen>
void stepAnySpin(const PulseSteps& pulse, const SpinRf& rf, SpinArrays& spins, Index i,
                 const RelaxFactors* E, const Seen& seen, Index k0, Index k1, Vec3* at)
{
    const bool imag = spins.carriesImaginary(i);
    if (!spins.walks(i)) {
        if (imag)
            stepSpin<true>(pulse, rf, spins, i, E, seen, k0, k1);
        else
            stepSpin<false>(pulse, rf, spins, i, E, seen, k0, k1);
    } else if (imag) {
        stepSpin<true, true>(pulse, rf, spins, i, E, seen, k0, k1, at);
    } else {
        stepSpin<false, true>(pulse, rf, spins, i, E, seen, k0, k1, at);
    }
}

// Carries every spin through the pulse; M (and Mi where carried) are updated in
// place. With N = 0 no step runs and every M stays as it came in. Between tiles
// of spins x steps the loop asks `stop`; on Interrupted the spins hold a state
// partway through the pulse, which the caller discards.
template <class Transmit, class Recording = NoRecording>
void simulateEnsemble(const PulseSteps& pulseIn, const Transmit& transmit, SpinArrays& spins,
                      const Recording& recording = {}, const StopCheck& stop = {},
                      double costPerSpinStep = 1.0)
{
    PulseSteps withMiddles;
    std::vector<double> middles;
    const PulseSteps& pulse = pulseFor(pulseIn, spins, withMiddles, middles);
    const Index D = pulse.grid.lengthCount();
    const bool table = pulse.grid.lengthsRepeat();
    std::vector<RelaxFactors> E;  // of the tile's spins, formed at their first tile
    std::vector<Vec3> at;         // where the tile's spins are, for those that walk
    forEachTile(
        spins.n, pulse.grid.N, stop,
        [&](const Tile& t) {
            if (table && t.k0 == 0)
                relaxTable(pulse.grid, spins, t.i0, t.i1, E);
            if (spins.diffuses() && t.k0 == 0) {
                at.resize(t.i1 - t.i0);
                for (Index i = t.i0; i < t.i1; ++i)
                    at[i - t.i0] = spins.position(i);
            }
            for (Index i = t.i0; i < t.i1; ++i) {
                const auto rf = transmit.forSpin(i);
                const auto seen = recording.forSpin(i);
                const RelaxFactors* Ei = table ? E.data() + (i - t.i0) * D : nullptr;
                if (spins.diffuses())
                    stepAnySpin(pulse, rf, spins, i, Ei, seen, t.k0, t.k1, &at[i - t.i0]);
                else if (spins.carriesImaginary(i))
                    stepSpin<true>(pulse, rf, spins, i, Ei, seen, t.k0, t.k1);
                else
                    stepSpin<false>(pulse, rf, spins, i, Ei, seen, t.k0, t.k1);
            }
        },
        costPerSpinStep, table ? tileSpinsFor(2 * D) : kTileSpins);
}

}  // namespace bloch
