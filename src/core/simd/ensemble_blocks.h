#pragma once

// An ensemble run as the lane kernels see it: plain memory and numbers only.
// The kernels are compiled once per instruction set, so nothing they touch may
// be an inline function or template shared with code built for another set (the
// linker would keep one copy, possibly with instructions this CPU lacks). The
// dispatcher fills this from PulseSteps and SpinArrays in baseline code.

#include <cstdint>

#include "../index.h"

namespace bloch::simd {

// How each spin sees the RF of a step: as the complex product of its transmit
// gain a*(c + i*s) with rfx + i*rfy,
//   bx = a*(c*rfx - s*rfy),  by = a*(s*rfx + c*rfy),
// which turns the RF by the gain's phase and scales it by a. Without c and s
// the gain is real (bx = a*rfx, by = a*rfy, a may be negative); without a it
// is 1 (an ideal transmitter, the RF exactly as the pulse gives it).
struct LaneGains {
    const double* a = nullptr;
    const double* c = nullptr;  // cos(phase) per spin; with s, or neither
    const double* s = nullptr;  // sin(phase) per spin
};

// Per-step signal rows that a run adds into, one value per step summed over
// all spins. Each spin adds w*(Mx + i*My) with Mx and My taken as complex
// numbers: w*Mx - w*Miy to re and w*My + w*Mix to im, the imaginary vector's
// terms only where it is carried. The lanes sum a group of blocks lane by
// lane in block order, then each step's lanes pairwise (BlockSignal), into
// the rows group after group in spin order: an order fixed by the spins
// alone, the same whichever thread carries them, though not a loop over
// spins' (the scalar loop's sums agree with it to rounding).
enum class SignalAt { BeforeStep, AfterStep };

//
// With C receive coils in place of the one weight, the rows hold C values a
// step, coil after coil (value (c, k) at k*C + c), and each spin adds
// S(c)*(u + i*v) for every coil c, its complex sensitivity S = sre + i*sim
// to that coil times u + i*v = (Mx - Miy) + i*(My + Mix), the imaginary
// vector's terms only where it is carried: re += sre*u - sim*v,
// im += sre*v + sim*u. The spins of a group of blocks are summed in lanes of
// coils once a pass of steps is through, so each value rounds in an order
// fixed by the group (not as a loop over spins), the same whichever thread
// carries it.
struct SignalRows {
    double* re = nullptr;            // N values (C*N with coils), added into
    double* im = nullptr;            // N values (C*N with coils), added into
    const double* weight = nullptr;  // per spin (a receive weight); nullptr: 1
    SignalAt at = SignalAt::AfterStep;
    // Coils: 0 for the one weight above.
    Index coils = 0;
    const double* sre = nullptr;  // C values per spin, spin after spin
    const double* sim = nullptr;  // nullptr: every one real
    // Room for the sensitivities of kBlocksAtOnce blocks in lane order,
    // coilLaneRoom(C) doubles, which the kernel fills per group of blocks;
    // the caller owns it.
    double* laneCoils = nullptr;
};

// Several transmit channels played at once. Each spin sees the sum over
// channels, in channel order from zero, of its complex gain to that channel
// times the channel's RF,
//   bx += a*(c*rfx_ch - s*rfy_ch),  by += a*(s*rfx_ch + c*rfy_ch),
// with the channel's RF in Cartesian form. The gains (LaneGains a, c, s, all
// three given) hold C values per spin, channel after channel: the value for
// channel ch and spin i is at [ch*n + i].
struct ChannelRows {
    Index C = 0;
    const double* const* rfx = nullptr;  // C rows of N values
    const double* const* rfy = nullptr;
    // Room for the gains of kBlocksAtOnce blocks in lane order,
    // 3*C*kMaxLanes*kBlocksAtOnce doubles, which the kernel fills per group of
    // blocks; the caller owns it.
    double* laneGains = nullptr;
};

// The widest lane vector of any set, in doubles.
constexpr int kMaxLanes = 8;

// Blocks of spins that the lane kernels carry through the steps together (a
// fourth runs out of vector registers).
constexpr int kBlocksAtOnce = 3;

// The room SignalRows::laneCoils needs for C coils: per block and lane, the
// coils rounded up to whole lane vectors (of any width, each dividing the
// widest), three values each (sre, sim, -sim).
constexpr Index coilLaneRoom(Index C)
{
    return 3 * ((C + kMaxLanes - 1) / kMaxLanes * kMaxLanes) * kMaxLanes * kBlocksAtOnce;
}

// What every lane kernel reads of a pulse: N steps and the gradients. The
// steps last dt each, or, where lengthOf is given, step k lasts
// lengths[lengthOf[k]], one of D distinct lengths (see TimeGrid).
struct GradientSteps {
    Index N = 0;
    double dt = 0.0;
    const double* Gx = nullptr;
    const double* Gy = nullptr;
    const double* Gz = nullptr;
    // Each step's off-resonance shared by every spin, Hz; nullptr: none.
    const double* common = nullptr;
    Index D = 0;
    const double* lengths = nullptr;
    const std::uint32_t* lengthOf = nullptr;
    // The middle of each step, s from the start of the call (PulseSteps),
    // where spins move; nullptr: runLanes forms it where they do.
    const double* tmid = nullptr;
};

// What every lane kernel reads of the spins: n of each; M in, M out.
struct SpinBlocks {
    Index n = 0;
    const double* x = nullptr;
    const double* y = nullptr;
    const double* z = nullptr;
    const double* cs = nullptr;
    const double* T1 = nullptr;
    const double* T2 = nullptr;
    const double* M0 = nullptr;
    double* Mx = nullptr;
    double* My = nullptr;
    double* Mz = nullptr;
    // Diffusion coefficients D (nullptr: no spin walks), the walk's key, and
    // spin 0's index in the call (random_walk.h).
    const double* diffusion = nullptr;
    std::uint64_t seed = 0;
    Index first = 0;
    // For steps of several lengths, the relaxation factors of the spins for
    // each distinct length, in lane order (laneRelaxTable): block after block
    // of W spins from spin 0, per block length after length, W values of E1
    // then W of E2, the lanes past the last spin 1; for EnsembleBlocks where
    // offsetsInTable, then also W of pi*(cs*dt) + pi*(B0*dt), 0 past the
    // last spin. Unused for equal steps, whose factors the kernels form
    // from dt, and for EnsembleBlocks of lengths that repeat little (not
    // offsetsInTable), whose factors the lanes form at each step.
    const double* relax = nullptr;
    // Velocities, position units per second: spin i is at r + v*t in the
    // steps (core/spin_path.h); nullptr: no spin moves.
    const double* vx = nullptr;
    const double* vy = nullptr;
    const double* vz = nullptr;
};

struct EnsembleBlocks : GradientSteps, SpinBlocks {
    // The RF in Cartesian form, one value per step.
    const double* rfx = nullptr;
    const double* rfy = nullptr;
    const double* B0 = nullptr;  // per spin, Hz
    // Spins with complexM[i] set carry (Mix, Miy, Miz) through the same steps;
    // nullptr: none does.
    const unsigned char* complexM = nullptr;
    double* Mix = nullptr;
    double* Miy = nullptr;
    double* Miz = nullptr;

    LaneGains gain;
    // Several channels in place of rfx and rfy; nullptr: one.
    const ChannelRows* channels = nullptr;
    // Where a run also records the transverse sum; nullptr: it does not.
    const SignalRows* signal = nullptr;
    // Where spins walk (SpinBlocks::diffusion): step 0's index in the call's
    // pulse, and where the walking spins stand after the last step, written
    // by the kernel (a run in tiles of steps reads them back as x, y, z).
    Index firstStep = 0;
    double* walkedX = nullptr;
    double* walkedY = nullptr;
    double* walkedZ = nullptr;
    // Steps of several lengths: the relax table holds each length's scaled
    // offsets beside its factors (lengths that repeat often); otherwise
    // there is no table, and the kernels form both from each step's length
    // (the factors by the lanes' exp, lane_exp.h).
    bool offsetsInTable = false;
};

// Free precession with the RF off, the transverse part of each spin in polar
// form (magnitude a, unwrapped phase phi): per step the sums take a*cos(phi)
// and a*sin(phi) in spin order, then phi += (-2*pi*dt)*df, a *= E2, and
// Mz = Mz*E1 + (1 - E1)*M0, with dt, E1 and E2 those of the step's length.
// The final M goes back in Cartesian form, also when N = 0.
struct PrecessionBlocks : GradientSteps, SpinBlocks {
    double* sx = nullptr;  // N values, added into
    double* sy = nullptr;
};

}  // namespace bloch::simd
