// Throughput of the chunked run in spin-steps per second, on one thread
// against several: 1e5 spins x 1000 steps on every core this process may run
// on (SimEnsemble's kernel and RecordEnsemble's), and a long recording, 1e4
// spins x 1.5e5 steps, on four threads, where the per-chunk signal rows and
// their sum weigh most. The summary gives each ratio against its target
// (0.75 x threads), which holds only where the cores are idle, and the thread
// count used. Short calls, 1e4 spins x 100 steps (a millisecond's work on one
// thread), on 1 to 15 threads, on the kept workers beside threads started and
// joined in each call (as the chunk runner did before it kept its workers).

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/chunk_runner.h"
#include "core/ensemble_run.h"
#include "core/simd/fast_ensemble.h"
#include "ensemble_workload.h"
#include "rate_reporter.h"
#include "core/recording/record_ensemble.h"

namespace {

using bloch::Index;

void run(const EnsembleWorkload& w, bloch::SpinArrays& spins, unsigned threads, bool record)
{
    const Index N = w.steps.grid.N;
    bloch::RunPlan plan;
    plan.threads = threads;
    bloch::SignalTrace signal = bloch::zeroTrace(record ? N : 0);
    const bloch::SignalRowsOut rows{record ? signal.re.data() : nullptr,
                                    record ? signal.im.data() : nullptr, N};
    bloch::runEnsemble(plan, N, spins, rows,
                       [&](const bloch::Chunk& c) {
                           if (record)
                               bloch::recordEnsembleInto(c.re, c.im, w.steps, w.B1.data() + c.first,
                                                         w.RS.data() + c.first, c.spins);
                           else
                               bloch::simd::simulateEnsembleFast(w.steps, {w.B1.data() + c.first},
                                                                 c.spins);
                       });
    benchmark::DoNotOptimize(spins.Mx.data());
    benchmark::DoNotOptimize(signal.re.data());
}

std::string runName(const std::string& kernel, unsigned threads)
{
    return kernel + "/threads:" + std::to_string(threads);
}

void registerRun(const std::string& kernel, bool record, unsigned threads,
                 const EnsembleWorkload& w, bool fresh = false)
{
    const double spinSteps = static_cast<double>(w.spins.n) * static_cast<double>(w.steps.grid.N);
    benchmark::RegisterBenchmark(runName(kernel, threads).c_str(),
                                 [&w, record, threads, spinSteps, fresh](benchmark::State& st) {
        bloch::keepWorkers(!fresh);
        for (auto _ : st) {
            st.PauseTiming();
            bloch::SpinArrays spins = w.spins;
            st.ResumeTiming();
            run(w, spins, threads, record);
        }
        bloch::keepWorkers(true);
        st.counters["spin_steps_per_s"] =
            benchmark::Counter(spinSteps, benchmark::Counter::kIsIterationInvariantRate);
    })->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(3)
      ->ReportAggregatesOnly(false);
}

// A call of empty chunks: what handing chunks to threads costs a call beside
// its work, one call an iteration (counted as the rate's unit).
void registerEmptyCall(unsigned threads, bool fresh)
{
    benchmark::RegisterBenchmark(runName(fresh ? "EmptyCall/fresh" : "EmptyCall", threads).c_str(),
                                 [threads, fresh](benchmark::State& st) {
        bloch::keepWorkers(!fresh);
        std::atomic<Index> ran{0};
        for (auto _ : st)
            bloch::runChunks(4 * threads, threads, [&](Index, bool) { ++ran; });
        bloch::keepWorkers(true);
        benchmark::DoNotOptimize(ran.load());
        st.counters["spin_steps_per_s"] =
            benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    })->UseRealTime()->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(false);
}

struct Row {
    std::string kernel;
    unsigned threads;
    std::string what;
};

}  // namespace

int main(int argc, char** argv)
{
    // 'Threads', 0: the cores of this process's affinity mask.
    const unsigned cores = bloch::usableCores();
    const unsigned longThreads = 4;
    const EnsembleWorkload shortPulse(100000, 1000);
    const EnsembleWorkload longPulse(10000, 150000);
    std::vector<Row> rows;
    for (const auto& [kernel, record] : {std::pair{"SimEnsemble", false}, {"RecordEnsemble", true}}) {
        registerRun(kernel, record, 1, shortPulse);
        registerRun(kernel, record, cores, shortPulse);
        rows.push_back({kernel, cores, "1e5 spins x 1000 steps"});
    }
    registerRun("RecordEnsembleLong", true, 1, longPulse);
    registerRun("RecordEnsembleLong", true, longThreads, longPulse);
    rows.push_back({"RecordEnsembleLong", longThreads, "1e4 spins x 1.5e5 steps"});
    const EnsembleWorkload shortCall(10000, 100);
    std::vector<unsigned> shortThreads;
    for (unsigned t : {1u, 4u, 8u, 15u})
        if (t <= cores)
            shortThreads.push_back(t);
    for (unsigned t : shortThreads)
        for (bool fresh : {false, true})
            registerRun(fresh ? "SimEnsembleShort/fresh" : "SimEnsembleShort", false, t, shortCall,
                        fresh);
    for (unsigned t : shortThreads)
        for (bool fresh : {false, true})
            registerEmptyCall(t, fresh);

    RateReporter reporter;
    if (!runBenchmarks(argc, argv, reporter))
        return 1;

    std::printf("\nBest of 3, 1 thread against n threads (target: ratio >= 0.75 n on idle cores; "
                "'Threads', 0 is %u threads here, the cores this process may run on)\n", cores);
    std::printf("%-20s %-24s %3s %14s %14s %7s %12s\n", "kernel", "work", "n", "1 thread /s",
                "n threads /s", "ratio", "per thread");
    for (const Row& r : rows) {
        const double one = bestRate(reporter, runName(r.kernel, 1));
        const double all = bestRate(reporter, runName(r.kernel, r.threads));
        if (one <= 0.0 || all <= 0.0)
            continue;
        std::printf("%-20s %-24s %3u %14.3e %14.3e %7.2f %12.2f\n", r.kernel.c_str(),
                    r.what.c_str(), r.threads, one, all, all / one, all / one / r.threads);
    }
    std::printf("\nSimEnsemble, 1e4 spins x 100 steps a call, best of 3, per thread used against 1 "
                "thread: workers kept between calls, and threads started in each call\n");
    std::printf("%3s %5s %14s %14s %10s %10s   (used: threads the call's chunks can keep busy)\n",
                "n", "used", "kept /s", "fresh /s", "kept", "fresh");
    const Index shortChunks = bloch::chunkCount(shortCall.spins.n, bloch::spinsPerChunk(100));
    const double one = bestRate(reporter, runName("SimEnsembleShort", 1));
    for (unsigned t : shortThreads) {
        const double kept = bestRate(reporter, runName("SimEnsembleShort", t));
        const double fresh = bestRate(reporter, runName("SimEnsembleShort/fresh", t));
        if (one > 0.0)
        {
            const unsigned used = bloch::threadsFor(t, shortChunks);
            std::printf("%3u %5u %14.3e %14.3e %10.2f %10.2f\n", t, used, kept, fresh,
                        kept / one / used, fresh / one / used);
        }
    }
    std::printf("\nA call of 4 empty chunks a thread, best of 3, microseconds a call\n");
    std::printf("%3s %10s %10s\n", "n", "kept", "fresh");
    for (unsigned t : shortThreads) {
        const double kept = bestRate(reporter, runName("EmptyCall", t));
        const double fresh = bestRate(reporter, runName("EmptyCall/fresh", t));
        if (kept > 0.0 && fresh > 0.0)
            std::printf("%3u %10.1f %10.1f\n", t, 1e6 / kept, 1e6 / fresh);
    }
    return 0;
}
