#include "kernel_beside.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#if defined(__unix__)
#include <sys/resource.h>
#endif

#include "core/chunk_runner.h"
#include "core/simd/fast_ensemble.h"
#include "core/simd/lane_entries.h"
#include "core/stop_check.h"
#include "ensemble_workload.h"
#include "epi_sequence.h"
#include "kernel_bound.h"
#include "one_core.h"
#if defined(BLOCH_KERNEL_BEFORE)
#include "kernel_before.h"
#endif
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

// The kernel as it stood is built where the source is a git checkout holding
// its revision (bench/kernel_before.cmake); without it the rounds time
// today's kernel alone.
#if defined(BLOCH_KERNEL_BEFORE)
constexpr bool kBeforeBuilt = true;
#else
constexpr bool kBeforeBuilt = false;
#endif

// The kernels timed: today's, and the kernel as it stood where it is built.
std::vector<Kernel> kernelsTimed()
{
    if (kBeforeBuilt)
        return {Kernel::Before, Kernel::Now};
    return {Kernel::Now};
}

// The kernel of `isa` on the whole job in one call (no tiles, one thread).
void runKernel(const bloch::simd::EnsembleBlocks& job, Isa isa, Kernel k)
{
    if (k != Kernel::Before) {
        bloch::simd::laneKernels(isa)->simulateBlocks(job);
        return;
    }
#if defined(BLOCH_KERNEL_BEFORE)
    switch (isa) {
#define BLOCH_BEFORE_CASE(Enum, set, ...) \
    case Isa::Enum: bloch::simd::before::set::simulateBlocks(job); break;
        BLOCH_LANE_SETS(BLOCH_BEFORE_CASE)
#undef BLOCH_BEFORE_CASE
    case Isa::Scalar: break;
    }
#endif
}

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

// Spins i0 .. i1-1 of a job as a job of their own (the signal rows as they
// are).
bloch::simd::EnsembleBlocks spinRange(const bloch::simd::EnsembleBlocks& whole, Index i0, Index i1)
{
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
    return t;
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
            bloch::simd::EnsembleBlocks t = spinRange(whole, i0, i1);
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

// The events-grid EPI per ADC sample: the phantom's spins in its own order
// (by position, as a grid gives them) and shuffled (as a phantom of tissue
// gives them, so that the spins of a block lie anywhere), on one thread
// (pinned) and on every core, with either kernel. Each thread takes a run of
// whole groups of blocks into signal rows of its own, summed in thread order.
const char* const kOrderName[2] = {"sorted", "random"};

bloch::SpinArrays shuffledSpins(const bloch::SpinArrays& s)
{
    std::vector<Index> order(s.n);
    for (Index i = 0; i < s.n; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937_64(20270104));
    bloch::SpinArrays r;
    r.resize(s.n);
    for (auto [to, from] : {std::pair{&r.x, &s.x}, {&r.y, &s.y}, {&r.z, &s.z}, {&r.cs, &s.cs},
                            {&r.T1, &s.T1}, {&r.T2, &s.T2}, {&r.M0, &s.M0}, {&r.B0, &s.B0},
                            {&r.Mx, &s.Mx}, {&r.My, &s.My}, {&r.Mz, &s.Mz}})
        for (Index i = 0; i < s.n; ++i)
            (*to)[i] = (*from)[order[i]];
    return r;
}

// How a round of the events-grid EPI carries its spins: through the
// kernel's tiles, the spins split into one run of whole groups per thread
// (Split, with the kernel as it stood or as it is); through the library's
// run as RecordEnsemble makes it (Run: fixed chunks of spins on the kept
// workers, their signal rows summed pairwise); or each thread the whole
// one-thread job on spins of its own, all at once (Alone: what the machine
// gives on that many cores with no sharing at all, the ceiling of the other
// two).
enum class Carry { Split, Run, Alone };

struct SampleKernel {
    Carry carry;
    Kernel kernel;
};

std::string sampleKernelName(const SampleKernel& s)
{
    switch (s.carry) {
    case Carry::Split: return kernelName(s.kernel);
    case Carry::Run: return "run";
    case Carry::Alone: return "alone";
    }
    return "";
}

std::string sampleRunName(Index spins, int order, unsigned threads, const SampleKernel& s)
{
    return std::string("KernelBeside/epiSamples/") + std::to_string(spins) + "/" +
           kOrderName[order] + "/threads:" + std::to_string(threads) + "/" + sampleKernelName(s);
}

// Spins [i0, i1) of `job` through the kernel's tiles into rows of their own.
void splitPart(const bloch::simd::EnsembleBlocks& job, const PlayedPulse& p, const double* RS,
               Index i0, Index i1, Kernel k, std::vector<double>& re, std::vector<double>& im)
{
    re.assign(p.size(), 0.0);
    im.assign(p.size(), 0.0);
    if (i0 == i1)
        return;
    const bloch::simd::SignalRows rows{re.data(), im.data(), RS + i0,
                                       bloch::simd::SignalAt::BeforeStep};
    bloch::simd::EnsembleBlocks part = spinRange(job, i0, i1);
    part.signal = &rows;
    runTiles(part, bloch::simd::fastestIsa(), k);
}

void splitRound(const PlayedPulse& p, const bloch::SpinArrays& spins0, unsigned threads, Kernel k)
{
    const Index n = spins0.n;
    const std::vector<double> B1(n, 1.0), RS(n, 1.0);
    // Runs of whole groups of the widest blocks, one per thread.
    const Index group = Index(bloch::simd::kMaxLanes) * bloch::simd::kBlocksAtOnce;
    const Index per = (n / group + threads - 1) / threads * group;
    bloch::SpinArrays spins = spins0;
    bloch::simd::EnsembleBlocks job = bloch::simd::ensembleBlocks(p.steps, {B1.data()}, spins);
    std::vector<std::vector<double>> re(threads), im(threads);
    const auto run = [&](unsigned t) {
        const Index i0 = std::min(n, Index(t) * per);
        const Index i1 = t + 1 == threads ? n : std::min(n, i0 + per);
        splitPart(job, p, RS.data(), i0, i1, k, re[t], im[t]);
    };
    if (threads == 1) {
        const OnOneCore pin;
        run(0);
    } else {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back(run, t);
        for (std::thread& t : pool)
            t.join();
    }
    for (unsigned t = 1; t < threads; ++t)
        for (Index s = 0; s < p.size(); ++s) {
            re[0][s] += re[t][s];
            im[0][s] += im[t][s];
        }
    benchmark::DoNotOptimize(re[0].data());
}

// Every thread the whole job on its own copy of the spins, at once.
void aloneRound(const PlayedPulse& p, const bloch::SpinArrays& spins0, unsigned threads)
{
    const Index n = spins0.n;
    const std::vector<double> B1(n, 1.0), RS(n, 1.0);
    std::vector<bloch::SpinArrays> spins(threads, spins0);
    std::vector<std::vector<double>> re(threads), im(threads);
    const auto run = [&](unsigned t) {
        const bloch::simd::EnsembleBlocks job =
            bloch::simd::ensembleBlocks(p.steps, {B1.data()}, spins[t]);
        splitPart(job, p, RS.data(), 0, n, Kernel::Now, re[t], im[t]);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(run, t);
    for (std::thread& t : pool)
        t.join();
    benchmark::DoNotOptimize(re[0].data());
}

// The process's CPU time so far (every thread's), s; 0 where not known.
double processSeconds()
{
#if defined(__unix__)
    rusage u;
    if (getrusage(RUSAGE_SELF, &u) != 0)
        return 0.0;
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
#else
    return 0.0;
#endif
}

// Besides the rate, the cores the round had: the process's CPU time over
// the wall time (below the thread count where other work on the machine
// took the cores, or where threads waited).
void epiSamplesRound(benchmark::State& state, const PlayedPulse& p,
                     const bloch::SpinArrays& spins0, unsigned threads, const SampleKernel& s)
{
    const double cpu0 = processSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        switch (s.carry) {
        case Carry::Split: splitRound(p, spins0, threads, s.kernel); break;
        case Carry::Run: {
            const std::optional<OnOneCore> pin =
                threads == 1 ? std::make_optional<OnOneCore>() : std::nullopt;
            benchmark::DoNotOptimize(recordAtSamples(p, spins0, threads).data());
            break;
        }
        case Carry::Alone: aloneRound(p, spins0, threads); break;
        }
        benchmark::ClobberMemory();
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    if (wall > 0.0 && processSeconds() > 0.0)
        state.counters["cores"] = (processSeconds() - cpu0) / wall;
    const double copies = s.carry == Carry::Alone ? threads : 1.0;
    state.counters["spin_steps_per_s"] = benchmark::Counter(
        copies * static_cast<double>(spins0.n * p.size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

const Epi& theEpi()
{
    static const Epi epi;
    return epi;
}

// The phantom on finer grids than the EPI rounds' (some 5100 spins, so that
// every core has several groups of blocks, and some 10,000, the ensemble
// size of the published figures of other simulators), in either order.
constexpr double kSampleSpacing[] = {1.0e-3, 0.714e-3};

struct EpiOrders {
    const Epi* epi;
    bloch::SpinArrays spins[2];
};

const EpiOrders& epiOrders(int size)
{
    static const auto make = [](double spacing) {
        const bloch::SpinArrays sorted = phantomArrays(phantomSpins(spacing));
        return EpiOrders{&theEpi(), {sorted, shuffledSpins(sorted)}};
    };
    static const EpiOrders orders[2] = {make(kSampleSpacing[0]), make(kSampleSpacing[1])};
    return orders[size];
}

// What each thread count is timed with.
std::vector<SampleKernel> sampleKernels(unsigned threads)
{
    std::vector<SampleKernel> all;
    for (const Kernel k : kernelsTimed())
        all.push_back({Carry::Split, k});
    all.push_back({Carry::Run, Kernel::Now});
    if (threads > 1)
        all.push_back({Carry::Alone, Kernel::Now});
    return all;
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
                if ((k == Kernel::FastPath && isa != fastest) || (k == Kernel::Before && !kBeforeBuilt))
                    continue;
                const std::string name = runName(isa, k) + "/" + std::to_string(round);
                benchmark::RegisterBenchmark(name.c_str(), [isa, k](benchmark::State& st) {
                    kernelRound(st, isa, k);
                })->Unit(benchmark::kMillisecond);
            }
        }
    const Epi& epi = theEpi();
    for (int round = 0; round < kEpiRounds; ++round)
        for (int grid = 0; grid < 2; ++grid)
            for (const Kernel k : kernelsTimed()) {
                const std::string name = epiRunName(grid, k) + "/" + std::to_string(round);
                benchmark::RegisterBenchmark(name.c_str(), [&epi, grid, k](benchmark::State& st) {
                    epiRound(st, epi, grid, k);
                })->Unit(benchmark::kMillisecond);
            }
    for (int round = 0; round < kEpiRounds; ++round) {
        for (const unsigned threads : {1u, bloch::usableCores()})
            registerFmaRound(threads, round);
        for (int size = 0; size < 2; ++size)
            for (const unsigned threads : {1u, bloch::usableCores()})
                for (int order = 0; order < 2; ++order)
                    for (const SampleKernel& s : sampleKernels(threads)) {
                        const EpiOrders& orders = epiOrders(size);
                        const std::string name =
                            sampleRunName(orders.spins[0].n, order, threads, s) + "/" +
                            std::to_string(round);
                        benchmark::RegisterBenchmark(
                            name.c_str(), [&orders, order, threads, s](benchmark::State& st) {
                                epiSamplesRound(st, orders.epi->grids[1], orders.spins[order],
                                                threads, s);
                            })->Unit(benchmark::kMillisecond)->UseRealTime();
                    }
    }
}

namespace {

void printEpiSamples(const RateReporter& reporter);

}  // namespace

void printKernelTargets(const RateReporter& reporter)
{
    printEpiSamples(reporter);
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
        if (now <= 0.0)
            continue;
        if (before <= 0.0) {
            std::printf("%-8s %14s %14.3e\n", bloch::simd::isaName(isa), "-", now);
            continue;
        }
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
        if (now <= 0.0)
            continue;
        if (before <= 0.0) {
            std::printf("%-8s %14s %14.3e\n", kGridName[grid], "-", now);
            continue;
        }
        std::printf("%-8s %14.3e %14.3e %7.3f   %s\n", kGridName[grid], before, now, now / before,
                    now / before >= kEpiMark ? "met" : "NOT met");
    }
}

namespace {

// The events-grid EPI in ns per spin per ADC sample, from spin-steps per
// second, for either ensemble size: each way of carrying it beside the
// others, the library's run against the ceiling (every core on a job of its
// own), and its speed-up from one thread to all cores.
void printEpiSamples(const RateReporter& reporter)
{
    const PlayedPulse& p = theEpi().grids[1];
    const double stepsPerSample = static_cast<double>(p.size()) / static_cast<double>(p.samples());
    const unsigned counts[2] = {1u, bloch::usableCores()};
    const SampleKernel before{Carry::Split, Kernel::Before}, now{Carry::Split, Kernel::Now},
        run{Carry::Run, Kernel::Now}, alone{Carry::Alone, Kernel::Now};
    if (bestRate(reporter, sampleRunName(epiOrders(0).spins[0].n, 0, 1, run)) <= 0.0 &&
        bestRate(reporter, sampleRunName(epiOrders(1).spins[0].n, 0, 1, run)) <= 0.0)
        return;  // filtered out on the command line
    // The FMA units' rate per thread on one thread and on every core at once.
    const double fma[2] = {bestFmaRate(reporter, counts[0]), bestFmaRate(reporter, counts[1])};
    const int W = bloch::simd::laneWidth(bloch::simd::fastestIsa());
    std::printf("\nFMA units: %.2f G lane operations/s on one thread, %.2f per thread on %u "
                "at once (%.1fx)\n", fma[0] * 1e-9, fma[1] * 1e-9, counts[1],
                fma[0] > 0.0 ? counts[1] * fma[1] / fma[0] : 0.0);
    for (int size = 0; size < 2; ++size) {
        const Index n = epiOrders(size).spins[0].n;
        const auto ns = [&](int order, unsigned threads, const SampleKernel& s) {
            const double rate = bestRate(reporter, sampleRunName(n, order, threads, s));
            return rate > 0.0 ? 1e9 * stepsPerSample / rate : 0.0;
        };
        if (ns(0, 1, run) <= 0.0)
            continue;  // filtered out on the command line
        // The bound of each order: the kernel's operations on these spins in
        // blocks as they come, at the FMA units' rate.
        double boundNs[2][2] = {};
        for (int order = 0; order < 2; ++order) {
            bloch::SpinArrays spins = epiOrders(size).spins[order];
            const std::vector<double> B1(n, 1.0);
            const bloch::simd::SignalRows rows{nullptr, nullptr, nullptr,
                                               bloch::simd::SignalAt::BeforeStep};
            bloch::simd::EnsembleBlocks job = bloch::simd::ensembleBlocks(p.steps, {B1.data()}, spins);
            job.signal = &rows;
            const OperationCount c = countOperations(job, W);
            for (int t = 0; t < 2; ++t)
                if (fma[t] > 0.0)
                    boundNs[t][order] = 1e9 * c.ops * W / (fma[t] * counts[t]) /
                                        (double(n) * double(p.samples()));
            std::printf("%s order: %.1f multiplies and FMAs per spin-step; block-steps "
                        "half-angle %.1f%%, blend %.1f%%, exact RF off %.1f%%, exact RF on "
                        "%.1f%%, repeated %.1f%%\n", kOrderName[order], c.ops * W / c.spinSteps,
                        100 * c.halfAngle / c.blockSteps, 100 * c.blend / c.blockSteps,
                        100 * c.exactOff / c.blockSteps, 100 * c.exactOn / c.blockSteps,
                        100 * c.repeated / c.blockSteps);
        }
        std::printf("\nThe events-grid EPI through RecordEnsemble's kernel on %s in ns per spin "
                    "per ADC sample (%lld spins, %.2f steps a sample), best of %d rounds\n",
                    bloch::simd::isaName(bloch::simd::fastestIsa()), static_cast<long long>(n),
                    stepsPerSample, kEpiRounds);
        std::printf("split: the kernel's tiles, a run of spins per thread; run: the library's "
                    "chunked run (RecordEnsemble's);\nalone: every thread the whole job on spins "
                    "of its own at once (the machine's ceiling); FMA bound: the kernel's "
                    "operations on these spins\nat the FMA units' rate on as many threads; run "
                    "cores: the process's CPU time over the wall time in the run's best round\n");
        std::printf("%-8s %8s %12s %10s %10s %10s %12s %10s %10s %10s %10s\n", "order",
                    "threads", "split before", "split now", "run", "alone", "run/alone",
                    "speed-up", "FMA bound", "of bound", "run cores");
        for (int t = 0; t < 2; ++t)
            for (int order = 0; order < 2; ++order) {
                const double b = ns(order, counts[t], before), w = ns(order, counts[t], now),
                             r = ns(order, counts[t], run), c = ns(order, counts[t], alone);
                const auto cell = [](double v) {
                    char text[32];
                    std::snprintf(text, sizeof text, v > 0.0 ? "%.3f" : "-", v);
                    return std::string(text);
                };
                const double one = ns(order, 1, run);
                const double bound = boundNs[t][order];
                const double had =
                    coresOfBest(reporter, sampleRunName(n, order, counts[t], run));
                std::printf("%-8s %8u %12s %10s %10s %10s %12s %10s %10s %10s %10s\n",
                            kOrderName[order], counts[t], cell(b).c_str(), cell(w).c_str(),
                            cell(r).c_str(), cell(c).c_str(),
                            cell(c > 0.0 && r > 0.0 ? c / r : 0.0).c_str(),
                            cell(r > 0.0 && t > 0 ? one / r : 0.0).c_str(), cell(bound).c_str(),
                            cell(r > 0.0 ? bound / r : 0.0).c_str(), cell(had).c_str());
            }
        for (int t = 0; t < 2; ++t) {
            const double sorted = ns(0, counts[t], run), random = ns(1, counts[t], run);
            if (sorted > 0.0 && random > 0.0)
                std::printf("random against sorted on %u thread(s), run: %.3f\n", counts[t],
                            random / sorted);
        }
    }
}

}  // namespace
