#include "fast_ensemble.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "../constants.h"
#include "../ensemble_loop.h"
#include "../relax_factors.h"
#include "gain_transmit.h"
#include "lane_entries.h"
#include "pass_rows.h"

namespace bloch::simd {

namespace {

// The widest lane vector in bytes.
constexpr std::uintptr_t kVectorBytes = kMaxLanes * sizeof(double);

template <class T>
T* at(T* p, Index offset)
{
    return p ? p + offset : nullptr;
}

// Spins [i0, i1) of a view, as a view of their own. A pulse of no length
// decays nothing (makeRelaxFactors), but the lanes form exp(-(dt/T)), which is
// NaN for dt = T = 0: there they take their times from `never`, whose
// factors are exactly 1 as well: the largest double for a finite time, and
// Inf kept, which also tells the lanes that Mz does not relax at all.
SpinBlocks spinsOf(const SpinBlocks& s, Index i0, Index i1, double dt, std::vector<double>& never)
{
    SpinBlocks part{i1 - i0,      at(s.x, i0),  at(s.y, i0),  at(s.z, i0),
                    at(s.cs, i0), at(s.T1, i0), at(s.T2, i0), at(s.M0, i0),
                    at(s.Mx, i0), at(s.My, i0), at(s.Mz, i0)};
    part.vx = at(s.vx, i0);
    part.vy = at(s.vy, i0);
    part.vz = at(s.vz, i0);
    part.diffusion = at(s.diffusion, i0);
    part.seed = s.seed;
    part.first = s.first + i0;
    if (dt == 0.0) {
        never.resize(part.n);
        for (Index i = 0; i < part.n; ++i)
            never[i] = part.T1[i] == HUGE_VAL ? HUGE_VAL : DBL_MAX;
        part.T1 = never.data();
        part.T2 = never.data();
    }
    return part;
}


// One tile of a job as a job of its own: its spins, its steps, its share of the
// signal rows. Several channels' gains (channel after channel, n per channel)
// are copied into `gains` in the same layout for the tile's spins.
struct TileJob {
    EnsembleBlocks job;
    SignalRows signal;
    ChannelRows channels;
    std::vector<const double*> rfx, rfy;
    std::vector<double> a, c, s;
    std::vector<double> never;

    // `relax`: the factors of the tile's spins from t.i0 on, for steps of
    // several lengths.
    TileJob(const EnsembleBlocks& whole, const Tile& t, const double* relax)
    {
        job = whole;
        static_cast<SpinBlocks&>(job) = spinsOf(whole, t.i0, t.i1, whole.dt, never);
        job.relax = relax;
        job.N = t.k1 - t.k0;
        job.lengthOf = at(whole.lengthOf, t.k0);
        job.tmid = at(whole.tmid, t.k0);
        job.Gx = at(whole.Gx, t.k0);
        job.Gy = at(whole.Gy, t.k0);
        job.Gz = at(whole.Gz, t.k0);
        job.common = at(whole.common, t.k0);
        job.rfx = at(whole.rfx, t.k0);
        job.rfy = at(whole.rfy, t.k0);
        job.B0 = at(whole.B0, t.i0);
        job.complexM = at(whole.complexM, t.i0);
        job.Mix = at(whole.Mix, t.i0);
        job.Miy = at(whole.Miy, t.i0);
        job.Miz = at(whole.Miz, t.i0);
        job.firstStep = whole.firstStep + t.k0;
        job.walkedX = at(whole.walkedX, t.i0);
        job.walkedY = at(whole.walkedY, t.i0);
        job.walkedZ = at(whole.walkedZ, t.i0);
        if (whole.signal) {
            signal = *whole.signal;
            // With coils, C values a step and C sensitivities a spin.
            const Index per = signal.coils > 0 ? signal.coils : 1;
            signal.re = at(signal.re, t.k0 * per);
            signal.im = at(signal.im, t.k0 * per);
            signal.weight = at(signal.weight, t.i0);
            signal.sre = at(signal.sre, t.i0 * per);
            signal.sim = at(signal.sim, t.i0 * per);
            job.signal = &signal;
        }
        if (!whole.channels) {
            job.gain = {at(whole.gain.a, t.i0), at(whole.gain.c, t.i0), at(whole.gain.s, t.i0)};
            return;
        }
        channels = *whole.channels;
        for (Index ch = 0; ch < channels.C; ++ch) {
            rfx.push_back(whole.channels->rfx[ch] + t.k0);
            rfy.push_back(whole.channels->rfy[ch] + t.k0);
            for (Index i = t.i0; i < t.i1; ++i) {
                a.push_back(whole.gain.a[ch * whole.n + i]);
                c.push_back(whole.gain.c[ch * whole.n + i]);
                s.push_back(whole.gain.s[ch * whole.n + i]);
            }
        }
        channels.rfx = rfx.data();
        channels.rfy = rfy.data();
        job.channels = &channels;
        job.gain = {a.data(), c.data(), s.data()};
    }
};

// The step middles of a job whose spins move, where it has none: formed
// into `store` (the callers that carry a call in chunks form them once for
// the call instead).
template <class Job>
void withStepMiddles(Job& g, std::vector<double>& store)
{
    if (!g.vx || g.tmid || g.N == 0)
        return;
    store = stepMiddles(TimeGrid{g.N, g.dt, g.D, g.lengths, g.lengthOf});
    g.tmid = store.data();
}

// By Isa's value: none for Scalar, then each listed set's unit.
#if defined(BLOCH_LANE_KERNELS)
const LaneKernels* const kKernelsOf[] = {
    nullptr,
#define BLOCH_KERNELS_ADDRESS(Enum, set, ...) &set::kLaneKernels,
    BLOCH_LANE_SETS(BLOCH_KERNELS_ADDRESS)
#undef BLOCH_KERNELS_ADDRESS
};
#endif

}  // namespace

const double* laneRelaxTable(const GradientSteps& g, const SpinBlocks& s, const double* B0,
                             Index i0, Index i1, int W, std::vector<double>& store)
{
    const Index blocks = (i1 - i0 + W - 1) / W;
    const Index perLength = (B0 ? 3 : 2) * Index(W);
    const Index size = blocks * g.D * perLength;
    store.assign(size + kMaxLanes, 1.0);
    const auto address = reinterpret_cast<std::uintptr_t>(store.data());
    const Index skip = Index((kVectorBytes - address % kVectorBytes) % kVectorBytes / sizeof(double));
    double* const table = store.data() + skip;
    for (Index b = 0; b < blocks && B0; ++b)
        for (Index d = 0; d < g.D; ++d)
            std::fill_n(&table[(b * g.D + d) * perLength + 2 * W], W, 0.0);
    for (Index i = i0; i < i1; ++i) {
        const Index b = (i - i0) / W, j = (i - i0) % W;
        for (Index d = 0; d < g.D; ++d) {
            const double dt = g.lengths[d];
            const RelaxFactors E = makeRelaxFactors(dt, s.T1[i], s.T2[i]);
            double* e = &table[(b * g.D + d) * perLength];
            e[j] = E.E1;
            e[W + j] = E.E2;
            if (B0) {
                e[2 * W + j] = (s.cs[i] * dt) * kPi + (B0[i] * dt) * kPi;
            }
        }
    }
    return table;
}

const LaneKernels* laneKernels(Isa isa)
{
#if defined(BLOCH_LANE_KERNELS)
    return kKernelsOf[static_cast<int>(isa)];
#else
    (void)isa;
    return nullptr;
#endif
}

GradientSteps gradientSteps(const PulseSteps& pulse)
{
    const TimeGrid& g = pulse.grid;
    return {g.N,     g.dt,      pulse.Gx,   pulse.Gy,   pulse.Gz,
            pulse.common, g.D, g.lengths, g.lengthOf, pulse.tmid};
}

SpinBlocks spinBlocks(SpinArrays& spins)
{
    SpinBlocks s{spins.n,         spins.x.data(),  spins.y.data(),  spins.z.data(),
                 spins.cs.data(), spins.T1.data(), spins.T2.data(), spins.M0.data(),
                 spins.Mx.data(), spins.My.data(), spins.Mz.data()};
    if (spins.moves()) {
        s.vx = spins.vx.data();
        s.vy = spins.vy.data();
        s.vz = spins.vz.data();
    }
    bool walks = false;
    for (Index i = 0; i < spins.n && spins.diffuses() && !walks; ++i)
        walks = spins.walks(i);
    if (walks) {
        s.diffusion = spins.D.data();
        s.seed = spins.seed;
        s.first = spins.first;
    }
    return s;
}

EnsembleBlocks ensembleBlocks(const PulseSteps& pulse, const LaneGains& gain, SpinArrays& spins)
{
    EnsembleBlocks job;
    static_cast<GradientSteps&>(job) = gradientSteps(pulse);
    static_cast<SpinBlocks&>(job) = spinBlocks(spins);
    job.rfx = pulse.rfx;
    job.rfy = pulse.rfy;
    job.B0 = spins.B0.data();
    if (!spins.complexM.empty()) {
        job.complexM = spins.complexM.data();
        job.Mix = spins.Mix.data();
        job.Miy = spins.Miy.data();
        job.Miz = spins.Miz.data();
    }
    job.gain = gain;
    return job;
}

// Tiles of at most kTabledSteps steps (pass_rows.h): the kernel forms each
// pass's scaled rows once for all the groups of blocks of a call that has no
// more steps, and each group forms them anew otherwise. A chunk of a few
// groups through a long pulse (a recording cut fine so that many threads
// share it evenly) would otherwise take each pass's rows once per group,
// some 12 % of its time. Tiles of more spins have fewer steps anyway; the
// bits are the same however the steps are cut.
bool runLanes(const EnsembleBlocks& job, Isa isa, const StopCheck& stop)
{
    if (!isaSupported(isa) || isa == Isa::Scalar)
        return false;
    double cost = job.channels ? static_cast<double>(job.channels->C) : 1.0;
    // Each coil's sum costs about an eighth of a rotation a spin and step.
    if (job.signal && job.signal->coils > 0)
        cost *= 1.0 + static_cast<double>(job.signal->coils) / 8.0;
    EnsembleBlocks run = job;
    std::vector<double> middles;
    withStepMiddles(run, middles);
    // Walking spins start where they stand and carry their places from one
    // tile of steps to the next.
    std::vector<double> walked[3];
    if (job.diffusion) {
        const double* const r[3] = {job.x, job.y, job.z};
        for (int a = 0; a < 3; ++a)
            walked[a].assign(r[a], r[a] + job.n);
        run.x = run.walkedX = walked[0].data();
        run.y = run.walkedY = walked[1].data();
        run.z = run.walkedZ = walked[2].data();
    }
    // Lengths that repeat keep a table per length; where they repeat little
    // the lanes form each step's factors themselves, with no table.
    run.offsetsInTable = offsetsInTable(job);
    const bool table = run.offsetsInTable;
    std::vector<double> relaxStore;  // of the tile's spins, formed at their first tile
    const double* relax = nullptr;
    forEachTile(
        run.n, run.N, stop,
        [&](const Tile& t) {
            if (table && t.k0 == 0)
                relax = laneRelaxTable(run, run, job.B0, t.i0, t.i1, laneWidth(isa), relaxStore);
            laneKernels(isa)->simulateBlocks(TileJob(run, t, relax).job);
        },
        cost, table ? tileSpinsFor(3 * run.D) : kTileSpins, kTabledSteps);
    return true;
}

bool runLanes(const PrecessionBlocks& job, Isa isa, const StopCheck& stop)
{
    if (!isaSupported(isa) || isa == Isa::Scalar)
        return false;
    // The polar state of a spin lives in the kernel's registers for the whole
    // acquisition, so tiles here are groups of spins with all their steps:
    // fewer spins per group the longer the acquisition (even with N = 0 each
    // spin makes its round trip through the polar form).
    const double fit = kWorkPerCheck / static_cast<double>(job.N > 0 ? job.N : 1);
    const Index lanes = kMaxLanes;
    const Index most = job.lengthOf ? tileSpinsFor(2 * job.D) : kTileSpins;
    const Index group =
        fit >= double(most) ? most : fit < double(lanes) ? lanes : Index(fit) / lanes * lanes;
    std::vector<double> never, relax, middles;
    PrecessionBlocks whole = job;
    withStepMiddles(whole, middles);
    for (Index i0 = 0; i0 < job.n; i0 += group) {
        stop.stopIfAsked();
        const Index i1 = job.n - i0 < group ? job.n : i0 + group;
        PrecessionBlocks part = whole;
        static_cast<SpinBlocks&>(part) = spinsOf(job, i0, i1, job.dt, never);
        if (job.lengthOf) {
            part.relax = laneRelaxTable(job, job, nullptr, i0, i1, laneWidth(isa), relax);
        }
        laneKernels(isa)->precessBlocks(part);
    }
    return true;
}

bool sincosLanes(const double* theta, Index n, double* s, double* c, Isa isa)
{
    const LaneKernels* kernels = laneKernels(isa);
    if (!kernels || !isaSupported(isa))
        return false;
    kernels->sincosLanes(theta, n, s, c);
    return true;
}

bool expLanes(const double* x, Index n, double* e, Isa isa)
{
    const LaneKernels* kernels = laneKernels(isa);
    if (!kernels || !isaSupported(isa))
        return false;
    kernels->expLanes(x, n, e);
    return true;
}

void simulateEnsembleFast(const PulseSteps& pulse, const LaneGains& gain, SpinArrays& spins,
                          Isa isa, const StopCheck& stop)
{
    if (!runLanes(ensembleBlocks(pulse, gain, spins), isa, stop))
        simulateEnsemble(pulse, GainTransmit{pulse, gain}, spins, NoRecording{}, stop);
}

}  // namespace bloch::simd
