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
#include "ensemble_workload.h"
#include "kernel_before/kernel_before.h"

namespace {

using bloch::Index;
using bloch::simd::Isa;

constexpr Index kSpins = 10000;
constexpr Index kSteps = 1000;
constexpr int kRounds = 5;
constexpr double kFastPathMark = 4.0e8;  // spin-steps per second
constexpr double kBesideMark = 1.15;     // times the kernel as it stood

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

std::string roundName(Isa isa, Kernel k, int round)
{
    return std::string("KernelBeside/") + bloch::simd::isaName(isa) + "/" + kernelName(k) + "/" +
           std::to_string(round);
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

double best(const RateReporter& reporter, Isa isa, Kernel k)
{
    double r = 0.0;
    for (int round = 0; round < kRounds; ++round) {
        const auto it = reporter.rate.find(roundName(isa, k, round));
        if (it != reporter.rate.end())
            r = std::max(r, it->second);
    }
    return r;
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
                benchmark::RegisterBenchmark(roundName(isa, k, round).c_str(),
                                             [isa, k](benchmark::State& st) {
                                                 kernelRound(st, isa, k);
                                             })
                    ->Unit(benchmark::kMillisecond);
            }
        }
}

void printKernelTargets(const RateReporter& reporter)
{
    const Isa fastest = bloch::simd::fastestIsa();
    const double fast = best(reporter, fastest, Kernel::FastPath);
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
        const double before = best(reporter, isa, Kernel::Before);
        const double now = best(reporter, isa, Kernel::Now);
        if (before <= 0.0 || now <= 0.0)
            continue;
        std::printf("%-8s %14.3e %14.3e %7.3f   %s\n", bloch::simd::isaName(isa), before, now,
                    now / before, now / before >= kBesideMark ? "met" : "NOT met");
    }
}
