#pragma once

// Steps taken in passes: what every block shares of a pass's steps (their
// gradients and RF scaled by pi*dt, lengths, which have the RF off and which
// repeat the step before), formed once per pass or once per run.
//
// The same rule as block_kernel.h: nothing here may call an inline function
// or template that code built for another instruction set also uses; only
// the lane type, these templates and libm.

#include <cstdint>
#include <cstring>
#include <new>

#include "../constants.h"
#include "ensemble_blocks.h"

namespace bloch::simd {

// Steps are taken in passes of kPassSteps (see PassTurns).
constexpr int kPassSteps = 32;
static_assert(kPassSteps <= 64, "one bit per step of a pass");

// What every lane shares of the half-angle vectors of a pass's steps: the
// gradients and the RF scaled as the lanes scale their own fields, pi*(G*dt)
// and pi*(rf*dt) with the step's dt, formed once per pass for all blocks.
struct PassRows {
    double gx[kPassSteps], gy[kPassSteps], gz[kPassSteps];
    double rx[kPassSteps], ry[kPassSteps];
    // The offset every spin shares (a moving object's G.d), pi*(common*dt);
    // only where the job has one.
    double common[kPassSteps];
    bool hasCommon = false;
    // Where each step's length stands in a block's table (BlockSpins::relax),
    // looked up once per pass for every block; 0 where the steps are equal.
    Index at[kPassSteps];
    double dt[kPassSteps];  // each step's length
    // Each step's middle, s from the start of the call, where spins move
    // (EnsembleBlocks::tmid); 0 where none does.
    double tm[kPassSteps];
    // Bit j: step j has the RF off in every lane; step j repeats the step
    // before it (its gradients, RF and length the same to the bit), so that
    // each block's rotation of that step is the one before (PassTurns);
    // step j has no gradient on any axis, so that where it repeats the step
    // before, it does so for moving spins too (their position then adds
    // nothing to the field).
    unsigned long long rfOff = 0, repeat = 0, noGradient = 0;
};

// a and b the same to the bit (a zero's sign and a NaN's payload included):
// what makes a step's rotation the one before.
template <class L>
bool sameBits(double a, double b)
{
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Each step's gradients and RF of a pass, scaled as halfAngleVector needs.
// Each product is rounded afresh per step, as the lanes' own pi*(B*dt) would
// be: pi*dt rounded once and shared by every step would bias every step's
// angle (and the quaternion's norm) the same way, and over thousands of large
// steps that bias would add up.
// One row of a pass scaled, out[j] = (in[j]*dt[j])*pi, or 0 without a row:
// loops the compiler turns into lane arithmetic of its own. A template of L,
// as everything here, so that each instruction set has its own.
template <class L>
void scaledRow(double* __restrict out, const double* __restrict in, const double* __restrict dt,
               int steps)
{
    if (!in) {
        for (int j = 0; j < steps; ++j)
            out[j] = 0.0;
        return;
    }
    for (int j = 0; j < steps; ++j)
        out[j] = (in[j] * dt[j]) * kPi;
}

// Step k has the RF off in every lane, whatever the gains: every channel's
// RF is zero.
template <class L>
bool rfOffAt(const EnsembleBlocks& job, Index k)
{
    if (const ChannelRows* ch = job.channels) {
        for (Index c = 0; c < ch->C; ++c)
            if (ch->rfx[c][k] != 0.0 || ch->rfy[c][k] != 0.0)
                return false;
        return true;
    }
    return (!job.rfx || job.rfx[k] == 0.0) && (!job.rfy || job.rfy[k] == 0.0);
}

// Step k's RF that of step k - 1, to the bit, on every channel.
template <class L>
bool sameRfAt(const EnsembleBlocks& job, Index k)
{
    if (const ChannelRows* ch = job.channels) {
        for (Index c = 0; c < ch->C; ++c)
            if (!sameBits<L>(ch->rfx[c][k], ch->rfx[c][k - 1]) ||
                !sameBits<L>(ch->rfy[c][k], ch->rfy[c][k - 1]))
                return false;
        return true;
    }
    return (!job.rfx || sameBits<L>(job.rfx[k], job.rfx[k - 1])) &&
           (!job.rfy || sameBits<L>(job.rfy[k], job.rfy[k - 1]));
}

template <class L, class Len>
void passRows(const EnsembleBlocks& job, const Len& len, Index s0, int steps, PassRows& r)
{
    double* const dt = r.dt;
    r.rfOff = 0;
    r.repeat = 0;
    r.noGradient = 0;
    for (int j = 0; j < steps; ++j) {
        const Index k = s0 + j;
        dt[j] = len.length(k);
        r.tm[j] = job.tmid ? job.tmid[k] : 0.0;
        const bool noGradient = job.Gx[k] == 0.0 && job.Gy[k] == 0.0 && job.Gz[k] == 0.0;
        r.noGradient |= static_cast<unsigned long long>(noGradient) << j;
        r.at[j] = len.entry(k);
        r.rfOff |= static_cast<unsigned long long>(rfOffAt<L>(job, k)) << j;
        const bool repeat = k > 0 && sameBits<L>(job.Gx[k], job.Gx[k - 1]) &&
                            sameBits<L>(job.Gy[k], job.Gy[k - 1]) &&
                            sameBits<L>(job.Gz[k], job.Gz[k - 1]) && len.sameLength(k) &&
                            sameRfAt<L>(job, k) &&
                            (!job.common || sameBits<L>(job.common[k], job.common[k - 1]));
        r.repeat |= static_cast<unsigned long long>(repeat) << j;
    }
    scaledRow<L>(r.gx, job.Gx + s0, dt, steps);
    scaledRow<L>(r.gy, job.Gy + s0, dt, steps);
    scaledRow<L>(r.gz, job.Gz + s0, dt, steps);
    scaledRow<L>(r.rx, job.rfx ? job.rfx + s0 : nullptr, dt, steps);
    scaledRow<L>(r.ry, job.rfy ? job.rfy + s0 : nullptr, dt, steps);
    r.hasCommon = job.common != nullptr;
    if (r.hasCommon)
        scaledRow<L>(r.common, job.common + s0, dt, steps);
}

// Every pass's rows of a run, formed once for all its groups of blocks
// where there are several and the steps are few enough to keep (the rows
// of 8192 steps take some 530 kB); otherwise each group forms each pass's
// rows as it comes.
constexpr Index kTabledSteps = 8192;

template <class L, class Len>
PassRows* rowTable(const EnsembleBlocks& job)
{
    const Len len(job);
    PassRows* const table = new (std::nothrow) PassRows[(job.N + kPassSteps - 1) / kPassSteps];
    if (!table)
        return nullptr;  // each group forms its own rows
    for (Index s0 = 0, p = 0; s0 < job.N; s0 += kPassSteps, ++p)
        passRows<L, Len>(job, len, s0, job.N - s0 < kPassSteps ? int(job.N - s0) : kPassSteps,
                         table[p]);
    return table;
}

}  // namespace bloch::simd
