// Throughput of the chunked run on one thread against every core of this
// machine, in spin-steps per second, for 1e5 spins x 1000 steps: SimEnsemble's
// kernel and RecordEnsemble's (whose chunk signals are summed in order).
// The summary gives the ratio against the target of 0.75 x cores, which holds
// only where the cores are idle.

#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "core/ensemble_run.h"
#include "core/simd/fast_ensemble.h"
#include "ensemble_workload.h"
#include "rate_reporter.h"
#include "recording/record_ensemble.h"

namespace {

using bloch::Index;

constexpr Index kSpins = 100000;
constexpr Index kSteps = 1000;

void run(const EnsembleWorkload& w, bloch::SpinArrays& spins, unsigned threads, bool record)
{
    bloch::RunPlan plan;
    plan.threads = threads;
    bloch::SignalTrace signal = bloch::zeroTrace(record ? kSteps : 0);
    const bloch::SignalRowsOut rows{record ? signal.re.data() : nullptr,
                                    record ? signal.im.data() : nullptr, kSteps};
    bloch::runEnsemble(plan, kSteps, spins, rows,
                       [&](const bloch::Chunk& c) {
                           if (record)
                               bloch::recordEnsembleInto(c.re, c.im, w.steps, w.B1.data() + c.first,
                                                         w.RS.data() + c.first, c.spins);
                           else
                               bloch::simd::simulateEnsembleFast(w.steps, {w.B1.data() + c.first},
                                                                 c.spins);
                       });
    benchmark::DoNotOptimize(spins.Mx.data());
}

void registerRun(const char* kernel, bool record, unsigned threads, const EnsembleWorkload& w)
{
    const std::string name = std::string(kernel) + "/threads:" + std::to_string(threads);
    benchmark::RegisterBenchmark(name.c_str(), [&w, record, threads, name](benchmark::State& st) {
        for (auto _ : st) {
            st.PauseTiming();
            bloch::SpinArrays spins = w.spins;
            st.ResumeTiming();
            run(w, spins, threads, record);
        }
        st.counters["spin_steps_per_s"] = benchmark::Counter(
            static_cast<double>(kSpins * kSteps), benchmark::Counter::kIsIterationInvariantRate);
    })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
}


}  // namespace

int main(int argc, char** argv)
{
    const unsigned cores = std::thread::hardware_concurrency();
    const EnsembleWorkload w(kSpins, kSteps);
    for (const auto& [kernel, record] : {std::pair{"SimEnsemble", false}, {"RecordEnsemble", true}}) {
        registerRun(kernel, record, 1, w);
        registerRun(kernel, record, cores, w);
    }
    RateReporter reporter;
    if (!runBenchmarks(argc, argv, reporter))
        return 1;

    std::printf("\n%zu spins x %zu steps, 1 thread against all %u cores (target: ratio >= %.2f "
                "on idle cores)\n", kSpins, kSteps, cores, 0.75 * cores);
    std::printf("%-16s %14s %14s %7s %12s\n", "kernel", "1 thread /s", "all cores /s", "ratio",
                "per core");
    for (const char* kernel : {"SimEnsemble", "RecordEnsemble"}) {
        const double one = reporter.rate[std::string(kernel) + "/threads:1/min_time:1.000/real_time"];
        const double all =
            reporter.rate[std::string(kernel) + "/threads:" + std::to_string(cores) + "/min_time:1.000/real_time"];
        if (one <= 0.0 || all <= 0.0)
            continue;
        std::printf("%-16s %14.3e %14.3e %7.2f %12.2f\n", kernel, one, all, all / one,
                    all / one / cores);
    }
    return 0;
}
