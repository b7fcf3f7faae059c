#include "kernel_beside.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#include "core/simd/fast_ensemble.h"
#include "core/simd/lane_entries.h"
#include "core/stop_check.h"
#include "ensemble_workload.h"
#include "epi_sequence.h"
#include "kernel_before/kernel_before.h"
#include "sequence_workload.h"

namespace {

using bloch::Index;
using bloch::simd::Isa;

constexpr Index kSpins = 10000;
constexpr Index kSteps = 1000;
constexpr int kRounds = 5;
constexpr double kFastPathMark = 4.0e8;  // spin-steps per second
constexpr double kBesideMark = 1.15;     // times the kernel as it stood
constexpr double kEpiMark = 1.0;         // the EPI at least as fast as with the kernel as it stood
constexpr int kEpiRounds = 3;

enum class Kernel { Before, Now, FastPath };

const char* kernelName(Kernel k)
{
    switch (k) {
    case Kernel::Before: return "before";
    case Kernel::Now: return "now";
    case Kernel::FastPath: return "fastpath";
    }
    return "";
}

// A kernel's runs: one a round, named with the round after a slash.
std::string runName(Isa isa, Kernel k)
{
    return std::string("KernelBeside/") + bloch::simd::isaName(isa) + "/" + kernelName(k);
}

// The kernel of `isa` on the whole job in one call (no tiles, one thread).
void runKernel(const bloch::simd::EnsembleBlocks& job, Isa isa, Kernel k)
{
    namespace now = bloch::simd;
    namespace before = bloch::simd::before;
    const bool old = k == Kernel::Before;
    switch (isa) {
    case Isa::Sse2: old ? before::sse2::simulateBlocks(job) : now::sse2::simulateBlocks(job); break;
    case Isa::Avx2: old ? before::avx2::simulateBlocks(job) : now::avx2::simulateBlocks(job); break;
    case Isa::Avx512:
        old ? before::avx512::simulateBlocks(job) : now::avx512::simulateBlocks(job);
        break;
    case Isa::Scalar: break;
    }
}

// Every round on the core the first one started on, so that old and new
// share the core's load and clock; the thread's mask is given back after.
class OnOneCore {
public:
    OnOneCore()
    {
#if defined(__linux__)
        static const int core = sched_getcpu();
        pinned_ = core >= 0 && pthread_getaffinity_np(pthread_self(), sizeof(saved_), &saved_) == 0;
        if (pinned_) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(core, &one);
            pinned_ = pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
        }
#endif
    }
    ~OnOneCore()
    {
#if defined(__linux__)
        if (pinned_)
            pthread_setaffinity_np(pthread_self(), sizeof(saved_), &saved_);
#endif
    }
    OnOneCore(const OnOneCore&) = delete;
    OnOneCore& operator=(const OnOneCore&) = delete;

private:
#if defined(__linux__)
    cpu_set_t saved_;
    bool pinned_ = false;
#endif
};

void kernelRound(benchmark::State& state, Isa isa, Kernel k)
{
    const OnOneCore pin;
    EnsembleWorkload w(kSpins, kSteps);
    for (auto _ : state) {
        bloch::SpinArrays spins = w.spins;
        if (k == Kernel::FastPath)
            bloch::simd::simulateEnsembleFast(w.steps, {w.B1.data()}, spins, isa);
        else
            runKernel(bloch::simd::ensembleBlocks(w.steps, {w.B1.data()}, spins), isa, k);
        benchmark::DoNotOptimize(spins.Mx.data());
        benchmark::ClobberMemory();
    }
    state.counters["spin_steps_per_s"] = benchmark::Counter(
        static_cast<double>(kSpins * kSteps) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// The 3-slice EPI of pulseq_simulation_bench through RecordEnsemble's
// kernel, on the default grid (equal steps) and at its events (steps of
// several lengths), on one core: the phantom coarser than there, so that a
// round takes about a second.
struct Epi {
    const std::string text = imagingEpi(3);
    const PlayedPulse grids[2] = {PlayedPulse(text, 1e-6), PlayedPulse(text, 0)};
    const bloch::SpinArrays spins = phantomArrays(phantomSpins(1.5e-3));
};

const char* const kGridName[2] = {"default", "events"};

std::string epiRunName(int grid, Kernel k)
{
    return std::string("KernelBeside/epi/") + kGridName[grid] + "/" + kernelName(k);
}

template <class T>
T* shifted(T* p, Index by)
{
    return p ? p + by : nullptr;
}

// The job in tiles of spins x steps as the fast path cuts it, each tile
// through the kernel of `isa`; the length table in each kernel's own layout
// (the kernel as it stood reads relaxation factors alone).
void runTiles(const bloch::simd::EnsembleBlocks& whole, Isa isa, Kernel k)
{
    std::vector<double> store;
    const double* relax = nullptr;
    // Where lengths repeat, the kernel as it is reads their scaled offsets
    // from the table too (as runLanes decides).
    const bool offsets = k != Kernel::Before && bloch::simd::offsetsInTable(whole);
    const Index perTile = bloch::kTileSpins;
    for (Index i0 = 0; i0 < whole.n; i0 += perTile) {
        const Index i1 = std::min(whole.n, i0 + perTile);
        if (whole.lengthOf)
            relax = bloch::simd::laneRelaxTable(whole, whole, offsets ? whole.B0 : nullptr, i0, i1,
                                                bloch::simd::laneWidth(isa), store);
        const Index K = std::max<Index>(
            1, static_cast<Index>(bloch::kWorkPerCheck / static_cast<double>(i1 - i0)));
        for (Index k0 = 0; k0 < whole.N; k0 += K) {
            bloch::simd::EnsembleBlocks t = whole;
            t.n = i1 - i0;
            for (auto [to, from] : {std::pair{&t.x, whole.x}, {&t.y, whole.y}, {&t.z, whole.z},
                                    {&t.cs, whole.cs}, {&t.T1, whole.T1}, {&t.T2, whole.T2},
                                    {&t.M0, whole.M0}, {&t.B0, whole.B0}})
                *to = shifted(from, i0);
            t.Mx = whole.Mx + i0;
            t.My = whole.My + i0;
            t.Mz = whole.Mz + i0;
            t.gain.a = shifted(whole.gain.a, i0);
            t.relax = relax;
            t.offsetsInTable = offsets;
            t.N = std::min(whole.N - k0, K);
            for (auto [to, from] : {std::pair{&t.Gx, whole.Gx}, {&t.Gy, whole.Gy},
                                    {&t.Gz, whole.Gz}, {&t.rfx, whole.rfx}, {&t.rfy, whole.rfy}})
                *to = shifted(from, k0);
            t.lengthOf = shifted(whole.lengthOf, k0);
            bloch::simd::SignalRows rows = *whole.signal;
            rows.re += k0;
            rows.im += k0;
            rows.weight = shifted(rows.weight, i0);
            t.signal = &rows;
            runKernel(t, isa, k);
        }
    }
}

void epiRound(benchmark::State& state, const Epi& epi, int grid, Kernel k)
{
    const OnOneCore pin;
    const Isa isa = bloch::simd::fastestIsa();
    const PlayedPulse& p = epi.grids[grid];
    const std::vector<double> B1(epi.spins.n, 1.0), RS(epi.spins.n, 1.0);
    for (auto _ : state) {
        bloch::SpinArrays spins = epi.spins;
        std::vector<double> re(p.size(), 0.0), im(p.size(), 0.0);
        const bloch::simd::SignalRows rows{re.data(), im.data(), RS.data(),
                                           bloch::simd::SignalAt::BeforeStep};
        bloch::simd::EnsembleBlocks job = bloch::simd::ensembleBlocks(p.steps, {B1.data()}, spins);
        job.signal = &rows;
        runTiles(job, isa, k);
        benchmark::DoNotOptimize(re.data());
        benchmark::ClobberMemory();
    }
    state.counters["spin_steps_per_s"] = benchmark::Counter(
        static_cast<double>(epi.spins.n * p.size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

}  // namespace

void registerKernelBeside()
{
    const Isa fastest = bloch::simd::fastestIsa();
    for (int round = 0; round < kRounds; ++round)
        for (const Isa isa : bloch::simd::kAllIsas) {
            if (isa == Isa::Scalar || !bloch::simd::isaSupported(isa))
                continue;
            for (const Kernel k : {Kernel::Before, Kernel::Now, Kernel::FastPath}) {
                if (k == Kernel::FastPath && isa != fastest)
                    continue;
                const std::string name = runName(isa, k) + "/" + std::to_string(round);
                benchmark::RegisterBenchmark(name.c_str(), [isa, k](benchmark::State& st) {
                    kernelRound(st, isa, k);
                })->Unit(benchmark::kMillisecond);
            }
        }
    static const Epi epi;
    for (int round = 0; round < kEpiRounds; ++round)
        for (int grid = 0; grid < 2; ++grid)
            for (const Kernel k : {Kernel::Before, Kernel::Now}) {
                const std::string name = epiRunName(grid, k) + "/" + std::to_string(round);
                benchmark::RegisterBenchmark(name.c_str(), [grid, k](benchmark::State& st) {
                    epiRound(st, epi, grid, k);
                })->Unit(benchmark::kMillisecond);
            }
}

void printKernelTargets(const RateReporter& reporter)
{
    const Isa fastest = bloch::simd::fastestIsa();
    const double fast = bestRate(reporter, runName(fastest, Kernel::FastPath));
    if (fast <= 0.0)
        return;  // filtered out on the command line
    std::printf("\nKernel targets, SimEnsemble %lldx%lld, best of %d rounds on one core\n",
                static_cast<long long>(kSpins), static_cast<long long>(kSteps), kRounds);
    std::printf("fast path on %-8s %12.3e spin-steps/s   held against %.1e: %s\n",
                bloch::simd::isaName(fastest), fast, kFastPathMark,
                fast >= kFastPathMark ? "met" : "NOT met");
    std::printf("%-8s %14s %14s %7s   held against %.2fx\n", "lanes", "as it stood /s",
                "now /s", "ratio", kBesideMark);
    for (const Isa isa : bloch::simd::kAllIsas) {
        const double before = bestRate(reporter, runName(isa, Kernel::Before));
        const double now = bestRate(reporter, runName(isa, Kernel::Now));
        if (before <= 0.0 || now <= 0.0)
            continue;
        std::printf("%-8s %14.3e %14.3e %7.3f   %s\n", bloch::simd::isaName(isa), before, now,
                    now / before, now / before >= kBesideMark ? "met" : "NOT met");
    }
    std::printf("3-slice EPI through RecordEnsemble's kernel on %s, best of %d rounds on one "
                "core\n", bloch::simd::isaName(fastest), kEpiRounds);
    std::printf("%-8s %14s %14s %7s   held against %.2fx\n", "grid", "as it stood /s", "now /s",
                "ratio", kEpiMark);
    for (int grid = 0; grid < 2; ++grid) {
        const double before = bestRate(reporter, epiRunName(grid, Kernel::Before));
        const double now = bestRate(reporter, epiRunName(grid, Kernel::Now));
        if (before <= 0.0 || now <= 0.0)
            continue;
        std::printf("%-8s %14.3e %14.3e %7.3f   %s\n", kGridName[grid], before, now, now / before,
                    now / before >= kEpiMark ? "met" : "NOT met");
    }
}
