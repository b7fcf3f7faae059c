#include "kernel_bound.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/simd/fast_ensemble.h"
#include "core/simd/half_angle_series.h"
#include "core/simd/lane_entries.h"
#include "core/spin_arrays.h"
#include "core/time_grid.h"
#include "one_core.h"

namespace {

using bloch::Index;
using bloch::simd::Isa;

// ---------------------------------------------------------------------------
// The multiplies and FMAs of one block-step (a lane vector each, so as many
// per spin-step), counted from the kernel's code (src/core/simd/); the RF
// through one real gain, equal steps or steps of lengths that repeat (their
// factors and offsets read from the table; a moving object's shared offset
// adds additions only). With -ffp-contract=off a product written a*b is a
// multiply of its own; only mulAdd and mulSub fuse.
//
// The half-angle form (half_angle_step.h): the half-angle vector, the z
// field's three products fused with their additions (3), the RF by the gain
// (2), x^2 as two FMAs and a multiply (3), the axis -sin(x)/x times x (3):
// 11. Then cos x and -sin(x)/x as series in x^2, terms - 1 FMAs each:
// Short 3 + 3, Mid 5 + 5, Full 7 + 6. A blend forms each series that some
// lane needs (Full, Mid, Short as the lanes fall) and selects.
constexpr int kHalfAngleVector = 11;
constexpr int kSeriesShort = 6, kSeriesMid = 10, kSeriesFull = 13;
// The quaternion turn: t = 2u x M (3 multiplies, 3 fused), u x t (the
// same), M + w*t + u x t (3 fused): 15.
constexpr int kQuaternionTurn = 15;
// The lanes' sincos (lane_sincos.h, fused reduction): 26.
constexpr int kSincos = 26;
// The exact form (exact_step.h), RF off: the z field's three products, the
// angle (-2*pi*b)*dt (2), the sincos: 31; its turn about z, 6. RF on: the
// field's five products, |B|^2 (3), the angle (2), the sincos: 36 (and a
// square root and three divisions on the divider); its turn about the axis,
// n.M (3) times 1 - c (1), and per component five products: 19.
constexpr int kExactOffRotation = 3 + 2 + kSincos;
// A step with the RF off, either form, turns about z and relaxes in one
// (pass_turns.h): x + (cm*x - s*y) and y + (s*x + cm*y) scaled by E2, three
// each, and Mz's relaxation, 7 in all: the turn 4 beside kRelax. Held, it is
// formed once as E2*cm and E2*s (2), in the half-angle form after cm and s
// from the quaternion (2).
constexpr int kPrecessionTurn = 4;
constexpr int kPrecessionHeld = 2, kPrecessionFromQuaternion = 2;
constexpr int kExactOnRotation = 5 + 3 + 2 + kSincos;
constexpr int kExactOnTurn = 19;
// Relaxation (step_lengths.h): Mx*E2, My*E2, (Mz - M0)*E1.
constexpr int kRelax = 3;
// The signal's terms of a block (signal_lanes.h): w*Mx, w*My, none where
// every weight is 1; the sums over lanes and blocks are additions.
constexpr int kSignal = 2;

// What the kernel's seriesOf and blendedSeries take for lanes of these x^2
// (padding lanes carry a zero field): the series' operations, or -1 for the
// exact form.
int seriesOperations(const double* x2, int W, bool& blend)
{
    using namespace bloch::simd::half_angle;
    bool anyShort = false, anyMid = false, anyFull = false, anyExact = false;
    for (int j = 0; j < W; ++j) {
        const double v = x2[j];
        if (!(v <= kLimit))
            anyExact = true;
        else if (v > kMidLimit)
            anyFull = true;
        else if (v > kShortLimit)
            anyMid = true;
        else
            anyShort = true;
    }
    blend = false;
    if (anyExact)
        return -1;
    if (!anyMid && !anyFull)
        return kSeriesShort;
    if (!anyShort && !anyFull)
        return kSeriesMid;
    if (!anyShort && !anyMid)
        return kSeriesFull;
    blend = true;
    return (anyFull ? kSeriesFull + (anyShort || anyMid ? kSeriesMid : 0) : kSeriesMid) +
           (anyShort ? kSeriesShort : 0);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool repeatsStepBefore(const bloch::simd::EnsembleBlocks& job, Index k)
{
    if (k == 0)
        return false;
    const auto same = [&](const double* row) { return !row || sameBits(row[k], row[k - 1]); };
    return same(job.Gx) && same(job.Gy) && same(job.Gz) && same(job.rfx) && same(job.rfy) &&
           same(job.common) && (!job.lengthOf || job.lengthOf[k] == job.lengthOf[k - 1]);
}

}  // namespace

OperationCount countOperations(const bloch::simd::EnsembleBlocks& job, int W)
{
    OperationCount count;
    const double pi = M_PI;
    std::vector<double> x2(W);
    for (Index i0 = 0; i0 < job.n; i0 += W) {
        bool weighted = false;
        for (Index i = i0; i < i0 + W && i < job.n && job.signal && job.signal->weight; ++i)
            weighted = weighted || job.signal->weight[i] != 1.0;
        const int perStep = kRelax + (weighted ? kSignal : 0);
        // The form of the step before, which a repeated step turns by again.
        int heldTurn = kQuaternionTurn;
        for (Index k = 0; k < job.N; ++k) {
            count.blockSteps += 1;
            if (repeatsStepBefore(job, k)) {
                count.ops += heldTurn + perStep;
                count.repeated += 1;
                continue;
            }
            const double dt = job.lengthOf ? job.lengths[job.lengthOf[k]] : job.dt;
            const double rx = job.rfx ? job.rfx[k] : 0.0, ry = job.rfy ? job.rfy[k] : 0.0;
            const double common = job.common ? job.common[k] : 0.0;
            for (int j = 0; j < W; ++j) {
                const Index i = i0 + j;
                if (i >= job.n) {
                    x2[j] = 0.0;
                    continue;
                }
                const double a = job.gain.a ? job.gain.a[i] : 1.0;
                const double bz = job.cs[i] + job.B0[i] + common + job.x[i] * job.Gx[k] +
                                  job.y[i] * job.Gy[k] + job.z[i] * job.Gz[k];
                const double h = pi * dt;
                x2[j] = h * h * ((a * rx) * (a * rx) + (a * ry) * (a * ry) + bz * bz);
            }
            bool blend = false;
            const int series = seriesOperations(x2.data(), W, blend);
            const bool off = rx == 0.0 && ry == 0.0;
            if (series >= 0) {
                count.ops += kHalfAngleVector + series + perStep +
                             (off ? kPrecessionFromQuaternion + kPrecessionHeld + kPrecessionTurn
                                  : kQuaternionTurn);
                heldTurn = off ? kPrecessionTurn : kQuaternionTurn;
                (blend ? count.blend : count.halfAngle) += 1;
            } else if (off) {
                count.ops += kExactOffRotation + kPrecessionHeld + kPrecessionTurn + perStep;
                heldTurn = kPrecessionTurn;
                count.exactOff += 1;
            } else {
                count.ops += kExactOnRotation + kExactOnTurn + perStep;
                heldTurn = kExactOnTurn;
                count.exactOn += 1;
            }
        }
    }
    count.spinSteps = static_cast<double>(job.n) * static_cast<double>(job.N);
    return count;
}

// ---------------------------------------------------------------------------
// The FMA units' rate: twelve independent chains of fused multiply-adds in
// registers (more than the units' latency times their count), on the widest
// set this machine has.
namespace {

constexpr long kFmaRounds = 4000000;

#if defined(__x86_64__)
__attribute__((target("avx512f"))) double fmaChains512(long rounds)
{
    __m512d a[12];
    const __m512d m = _mm512_set1_pd(0.999999), c = _mm512_set1_pd(1e-7);
    for (int i = 0; i < 12; ++i)
        a[i] = _mm512_set1_pd(i);
    for (long k = 0; k < rounds; ++k)
        for (int i = 0; i < 12; ++i)
            a[i] = _mm512_fmadd_pd(a[i], m, c);
    alignas(64) double t[8];
    double s = 0.0;
    for (int i = 0; i < 12; ++i) {
        _mm512_store_pd(t, a[i]);
        for (double v : t)
            s += v;
    }
    return s;
}

__attribute__((target("avx2,fma"))) double fmaChains256(long rounds)
{
    __m256d a[12];
    const __m256d m = _mm256_set1_pd(0.999999), c = _mm256_set1_pd(1e-7);
    for (int i = 0; i < 12; ++i)
        a[i] = _mm256_set1_pd(i);
    for (long k = 0; k < rounds; ++k)
        for (int i = 0; i < 12; ++i)
            a[i] = _mm256_fmadd_pd(a[i], m, c);
    alignas(32) double t[4];
    double s = 0.0;
    for (int i = 0; i < 12; ++i) {
        _mm256_store_pd(t, a[i]);
        s += t[0] + t[1] + t[2] + t[3];
    }
    return s;
}
#endif

// Lane operations of one call of the widest set's chains; 0 where none.
double fmaChains(long rounds, double& sink)
{
#if defined(__x86_64__)
    switch (bloch::simd::fastestIsa()) {
    case Isa::Avx512: sink += fmaChains512(rounds); return 12.0 * 8.0 * double(rounds);
    case Isa::Avx2: sink += fmaChains256(rounds); return 12.0 * 4.0 * double(rounds);
    default: break;
    }
#endif
    (void)rounds;
    (void)sink;
    return 0.0;
}

}  // namespace

double fmaLaneRate(unsigned threads)
{
    double best = 0.0;
    for (int round = 0; round < 5; ++round) {
        std::vector<double> sinks(threads, 0.0), ops(threads, 0.0);
        const auto begin = std::chrono::steady_clock::now();
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&, t] { ops[t] = fmaChains(kFmaRounds, sinks[t]); });
        for (std::thread& t : pool)
            t.join();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        benchmark::DoNotOptimize(sinks.data());
        best = std::max(best, ops[0] / s);
    }
    return best;
}

namespace {

std::string fmaRunName(unsigned threads)
{
    return "FmaUnits/threads:" + std::to_string(threads);
}

}  // namespace

void registerFmaRound(unsigned threads, int round)
{
    benchmark::RegisterBenchmark((fmaRunName(threads) + "/" + std::to_string(round)).c_str(),
                                 [threads](benchmark::State& st) {
        double rate = 0.0;
        for (auto _ : st) {
            const double r = fmaLaneRate(threads);
            rate = std::max(rate, r);
        }
        st.counters["spin_steps_per_s"] = rate;
    })->Unit(benchmark::kMillisecond)->Iterations(1);
}

double bestFmaRate(const RateReporter& reporter, unsigned threads)
{
    const double best = bestRate(reporter, fmaRunName(threads));
    return best > 0.0 ? best : fmaLaneRate(threads);
}

// ---------------------------------------------------------------------------
// A job for each path: 2400 spins along x (y = z = 0) through 2048 equal
// steps of 10 us with T1 = 1 s, T2 = 0.1 s, the RF (where on) changing a
// little from step to step so that no step repeats the one before. x = pi*dt*|B|
// is half the step's angle; the half-angle form takes x up to pi/4.
namespace {

constexpr Index kPathSpins = 2400;
constexpr Index kPathSteps = 2048;
constexpr double kPathDt = 1e-5;
constexpr int kPathRounds = 5;

struct Path {
    const char* name;
    double rf;        // Hz, the RF's amplitude (0: off)
    double G;         // Hz/m along x
    bool scattered;   // spins' x scattered over the line, not in order
    double x0, x1;    // m, where the spins lie
    bool record;
};

// Short: |B| up to some 400 Hz, x below 0.013. Full: |B| about 12 kHz, x
// about 0.38. Blend: |B| from 4 to 7.2 kHz in every block (x from 0.13 to
// 0.23, either side of the mid tier's 0.184). Exact: |B| from 30 to 100 kHz
// (x beyond 0.94).
const Path kPaths[] = {
    {"half-angle short", 300.0, 1000.0, false, 0.0, 0.1, false},
    {"half-angle full", 12000.0, 30000.0, false, 0.0, 0.1, false},
    {"blend mid/full", 4000.0, 60000.0, true, 0.0, 0.1, false},
    {"exact RF off", 0.0, 1.0e6, false, 0.03, 0.1, false},
    {"exact RF on", 30000.0, 1.0e6, false, 0.03, 0.1, false},
    {"recording (short)", 300.0, 1000.0, false, 0.0, 0.1, true},
};

struct PathJob {
    std::vector<double> rfx, rfy, Gx, Gy, Gz, B1, RS, re, im;
    bloch::PulseSteps steps;
    bloch::SpinArrays spins;

    explicit PathJob(const Path& p)
        : rfx(kPathSteps), rfy(kPathSteps, 0.0), Gx(kPathSteps), Gy(kPathSteps, 0.0),
          Gz(kPathSteps, 0.0), B1(kPathSpins, 1.0), RS(kPathSpins, 1.0), re(kPathSteps),
          im(kPathSteps)
    {
        for (Index k = 0; k < kPathSteps; ++k) {
            const double wobble = 1.0 + 1e-3 * double(k % 5);
            rfx[k] = p.rf * wobble;
            Gx[k] = p.rf == 0.0 ? p.G * wobble : p.G;
        }
        steps = {bloch::makeTimeGrid(kPathDt * kPathSteps, kPathSteps), rfx.data(), rfy.data(), Gx.data(),
                 Gy.data(), Gz.data()};
        spins.resize(kPathSpins);
        for (Index i = 0; i < kPathSpins; ++i) {
            const Index at = p.scattered ? (i * 7919) % kPathSpins : i;
            spins.x[i] = p.x0 + (p.x1 - p.x0) * double(at) / double(kPathSpins);
            spins.Mz[i] = spins.M0[i] = 1.0;
            spins.T1[i] = 1.0;
            spins.T2[i] = 0.1;
        }
    }

    // The kernel's job over `s` (a copy of the spins), recording into re, im
    // where the path records.
    bloch::simd::EnsembleBlocks job(bloch::SpinArrays& s, bloch::simd::SignalRows& rows, bool record)
    {
        bloch::simd::EnsembleBlocks j = bloch::simd::ensembleBlocks(steps, {B1.data()}, s);
        rows = {re.data(), im.data(), RS.data(), bloch::simd::SignalAt::BeforeStep};
        if (record)
            j.signal = &rows;
        return j;
    }
};

std::string pathRunName(const Path& p) { return std::string("KernelBound/") + p.name; }

void pathRound(benchmark::State& state, const Path& p)
{
    const OnOneCore pin;
    PathJob w(p);
    const bloch::simd::LaneKernels* kernels = bloch::simd::laneKernels(bloch::simd::fastestIsa());
    for (auto _ : state) {
        bloch::SpinArrays s = w.spins;
        bloch::simd::SignalRows rows;
        kernels->simulateBlocks(w.job(s, rows, p.record));
        benchmark::DoNotOptimize(s.Mx.data());
        benchmark::ClobberMemory();
    }
    state.counters["spin_steps_per_s"] = benchmark::Counter(
        static_cast<double>(kPathSpins * kPathSteps) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

}  // namespace

void registerPathBounds()
{
    if (!bloch::simd::laneKernels(bloch::simd::fastestIsa()))
        return;
    for (int round = 0; round < kPathRounds; ++round)
        for (const Path& p : kPaths)
            benchmark::RegisterBenchmark((pathRunName(p) + "/" + std::to_string(round)).c_str(),
                                         [&p](benchmark::State& st) { pathRound(st, p); })
                ->Unit(benchmark::kMillisecond);
}

void printPathBounds(const RateReporter& reporter)
{
    const Isa isa = bloch::simd::fastestIsa();
    const int W = bloch::simd::laneWidth(isa);
    if (bestRate(reporter, pathRunName(kPaths[0])) <= 0.0)
        return;  // filtered out on the command line
    const double fma = bestFmaRate(reporter, 1);
    std::printf("\nThe lane kernel on %s against its FMA bound, best of %d rounds on one core\n",
                bloch::simd::isaName(isa), kPathRounds);
    std::printf("(%lld spins x %lld steps; FMA units measured at %.2f G lane operations/s on one "
                "thread)\n", static_cast<long long>(kPathSpins),
                static_cast<long long>(kPathSteps), fma * 1e-9);
    if (fma <= 0.0)
        std::printf("no FMA rate measured on this set: the bound is left out\n");
    std::printf("%-20s %10s %12s %10s %10s %9s   %s\n", "path", "ops/step", "spin-steps/s",
                "ns/step", "bound ns", "of bound", "forms taken (block-steps)");
    for (const Path& p : kPaths) {
        const double rate = bestRate(reporter, pathRunName(p));
        if (rate <= 0.0)
            continue;
        PathJob w(p);
        bloch::SpinArrays s = w.spins;
        bloch::simd::SignalRows rows;
        const OperationCount c = countOperations(w.job(s, rows, p.record), W);
        const double ops = c.ops * double(W) / c.spinSteps;  // per spin-step
        const double ns = 1e9 / rate, bound = fma > 0.0 ? 1e9 * ops / fma : 0.0;
        std::printf("%-20s %10.1f %12.3e %10.3f %10.3f %8.0f%%   half-angle %.0f%%, blend %.0f%%, "
                    "exact off %.0f%%, exact on %.0f%%\n",
                    p.name, ops, rate, ns, bound, bound > 0.0 ? 100.0 * bound / ns : 0.0,
                    100.0 * c.halfAngle / c.blockSteps, 100.0 * c.blend / c.blockSteps,
                    100.0 * c.exactOff / c.blockSteps, 100.0 * c.exactOn / c.blockSteps);
    }
    const double sim = bestRate(reporter, pathRunName(kPaths[0]));
    const double rec = bestRate(reporter, pathRunName(kPaths[5]));
    if (sim > 0.0 && rec > 0.0)
        std::printf("recording against SimEnsemble per step (same steps): %.2fx (held against "
                    "1.25x)\n", sim / rec);
}
