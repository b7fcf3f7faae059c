#include "record_precession.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "../constants.h"
#include "../ensemble_loop.h"
#include "../random_walk.h"
#include "../simd/fast_ensemble.h"
#include "../spin_path.h"

namespace bloch {

namespace {

// One spin in the polar form of its transverse part (magnitude a, unwrapped
// phase phi), with what stays fixed for all its steps: its relaxation factors
// per distinct step length among them.
struct PolarSpin {
    double phi, a, Mz;
    double M0, cs;
    const RelaxFactors* E;
    double D = 0.0;        // > 0: the spin walks (random_walk.h) from r
    std::uint64_t at = 0;  // its index in the call, for its walk
    Vec3 r;                // where a walking spin has got to
};

// The phase step per Hz of offset of each distinct step length, formed once:
// (-2*pi)*dt, then times df.
std::vector<double> phaseTurns(const TimeGrid& grid)
{
    std::vector<double> turn(grid.lengthCount());
    for (Index d = 0; d < turn.size(); ++d)
        turn[d] = (-2.0 * kPi) * grid.length(d);
    return turn;
}

// What a step of some length does to a spin in polar form: its phase step
// per Hz of offset and its decay factors.
struct PolarStep {
    double turn, E1, E2;
};

// Equal steps: one of each, in registers for the whole run.
struct OneLength {
    PolarStep step;
    PolarStep operator()(Index) const { return step; }
};

// Steps of several lengths: looked up by each step's length.
struct SeveralLengths {
    const double* turn;
    const RelaxFactors* E;
    const std::uint32_t* lengthOf;
    PolarStep operator()(Index k) const
    {
        const Index d = lengthOf[k];
        return {turn[d], E[d].E1, E[d].E2};
    }
};

// Steps [k0, k1) of one spin, its shares added into the signal rows, step k
// as stepOf(k) says, the spin at path.at(k) (spin_path.h), or, where it
// Walks, at the path rebased on where its walk has taken it. Every value in
// locals: stores into the rows could otherwise alias them.
template <bool Walks, class StepOf, class Path>
void precessSteps(const PulseSteps& pulse, const StepOf& stepOf, const Path& path,
                  PolarSpin& spin, Index k0, Index k1, double* sx, double* sy,
                  std::uint64_t seed)
{
    const double* Gx = pulse.Gx;
    const double* Gy = pulse.Gy;
    const double* Gz = pulse.Gz;
    const double* common = pulse.common;
    Vec3 r = spin.r;
    const double cs = spin.cs, M0 = spin.M0;
    double phi = spin.phi, a = spin.a, Mz = spin.Mz;
    for (Index k = k0; k < k1; ++k) {
        const PolarStep step = stepOf(k);
        sx[k] += a * std::cos(phi);
        sy[k] += a * std::sin(phi);
        const double df =
            offResonance(Walks ? Vec3(path.from(r, k)) : Vec3(path.at(k)), cs, Gx[k], Gy[k], Gz[k]);
        phi += step.turn * (common ? df + common[k] : df);
        a *= step.E2;
        // Recovery as a blend of Mz and M0. Equal in exact arithmetic to the
        // rotation step's (Mz - M0)*E1 + M0, it rounds differently, so this
        // Mz need not match the rotating simulators' to the bit.
        Mz = Mz * step.E1 + (1.0 - step.E1) * M0;
        if (Walks)
            r = walkStep(r, walkSpread(spin.D, pulse.grid.stepLength(k)), seed, spin.at, k);
    }
    spin.r = r;
    spin.phi = phi;
    spin.a = a;
    spin.Mz = Mz;
}

template <bool Walks, class Path>
void precessRunOf(const PulseSteps& pulse, const double* turn, const Path& path,
                  PolarSpin& spin, Index k0, Index k1, double* sx, double* sy,
                  std::uint64_t seed)
{
    if (pulse.grid.equalSteps())
        precessSteps<Walks>(pulse, OneLength{{turn[0], spin.E[0].E1, spin.E[0].E2}}, path,
                            spin, k0, k1, sx, sy, seed);
    else
        precessSteps<Walks>(pulse, SeveralLengths{turn, spin.E, pulse.grid.lengthOf}, path,
                            spin, k0, k1, sx, sy, seed);
}

template <class Path>
void precessRun(const PulseSteps& pulse, const double* turn, const Path& path, PolarSpin& spin,
                Index k0, Index k1, double* sx, double* sy, std::uint64_t seed)
{
    if (spin.D > 0.0)
        precessRunOf<true>(pulse, turn, path, spin, k0, k1, sx, sy, seed);
    else
        precessRunOf<false>(pulse, turn, path, spin, k0, k1, sx, sy, seed);
}

// The reference loop, one spin at a time, in runs of steps between which it
// asks `stop`.
void precessScalar(const PulseSteps& pulseIn, SpinArrays& spins, double* sx, double* sy,
                   const StopCheck& stop)
{
    PulseSteps withMiddles;
    std::vector<double> middles;
    const PulseSteps& pulse = pulseFor(pulseIn, spins, withMiddles, middles);
    StopPacer pacer(stop);
    const Index N = pulse.grid.N;
    const std::vector<double> turn = phaseTurns(pulse.grid);
    std::vector<RelaxFactors> E;
    // Spins outer, steps inner: every signal element still starts from zero
    // and takes the spins' shares in spin order, so the sums are the same to
    // the bit as with steps outer.
    for (Index i = 0; i < spins.n; ++i) {
        // The same for every step of this length; unused when N = 0.
        relaxTable(pulse.grid, spins, i, i + 1, E);
        PolarSpin spin{std::atan2(spins.My[i], spins.Mx[i]),
                       std::sqrt(spins.Mx[i] * spins.Mx[i] + spins.My[i] * spins.My[i]),
                       spins.Mz[i],
                       spins.M0[i],
                       spins.cs[i],
                       E.data()};
        if (spins.walks(i)) {
            spin.D = spins.D[i];
            spin.at = std::uint64_t(spins.first + i);
            spin.r = spins.position(i);
        }
        withPathOf(pulse, spins, i, [&](const auto& path) {
            forEachRun(N, pacer, [&](Index k0, Index k1) {
                precessRun(pulse, turn.data(), path, spin, k0, k1, sx, sy, spins.seed);
            });
        });
        spins.Mx[i] = spin.a * std::cos(spin.phi);
        spins.My[i] = spin.a * std::sin(spin.phi);
        spins.Mz[i] = spin.Mz;
    }
}

}  // namespace

SignalTrace recordPrecession(const PulseSteps& pulse, SpinArrays& spins, simd::Isa isa,
                             const StopCheck& stop)
{
    SignalTrace signal = zeroTrace(pulse.grid.N);
    recordPrecessionInto(signal.re.data(), signal.im.data(), pulse, spins, isa, stop);
    return signal;
}

void recordPrecessionInto(double* sx, double* sy, const PulseSteps& pulse, SpinArrays& spins,
                          simd::Isa isa, const StopCheck& stop)
{
    simd::PrecessionBlocks job;
    static_cast<simd::GradientSteps&>(job) = simd::gradientSteps(pulse);
    static_cast<simd::SpinBlocks&>(job) = simd::spinBlocks(spins);
    job.sx = sx;
    job.sy = sy;
    if (!simd::runLanes(job, isa, stop))
        precessScalar(pulse, spins, sx, sy, stop);
}

}  // namespace bloch
