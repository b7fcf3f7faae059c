// RfCostGradient's cost and gradient, pair-steps per second: the scalar pair
// loop (designCostGradient, which the lanes and threads replaced in
// RfCostGradient) beside the lanes of each instruction set on one thread,
// and the widest set's lanes on 1 to 15 threads, in one run. The workload is
// 1e4 pairs (10 B1 scales x 1000 offsets) x 1000 steps of a smooth complex
// waveform, some 90 degrees over 1 ms. The summary gives the lanes against
// the scalar loop (target: 12 x on one core) and each thread count against
// one thread (target: 0.7 per thread), best of the repetitions; on a shared
// machine the thread ratios hold only where the cores are idle. Beside each
// thread count, the same call on threads started and joined in the call (as
// the chunk runner did before it kept its workers): what starting threads
// costs a short call (the 1e4 pairs take some 2 ms on 15 threads).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/chunk_runner.h"
#include "core/simd/isa.h"
#include "core/design/cost_gradient.h"
#include "core/design/cost_gradient_run.h"
#include "rate_reporter.h"

namespace {

using bloch::Index;
using bloch::simd::Isa;

struct DesignWorkload {
    std::vector<double> x, y, f, sc;
    std::vector<bloch::Spinor> targets;
    double dt;

    DesignWorkload(Index N, Index Ks, Index Kf) : dt(1e-3 / static_cast<double>(N))
    {
        for (Index j = 0; j < N; ++j) {
            x.push_back(250.0 + 50.0 * std::sin(0.05 * j));
            y.push_back(20.0 * std::cos(0.03 * j));
        }
        for (Index i = 0; i < Ks; ++i)
            sc.push_back(0.8 + 0.4 * i / (Ks > 1 ? Ks - 1 : 1));
        for (Index o = 0; o < Kf; ++o)
            f.push_back(-500.0 + 1000.0 * o / (Kf > 1 ? Kf - 1 : 1));
        targets.assign(Ks * Kf, {std::sqrt(0.5), 0.0, 0.0, std::sqrt(0.5)});
    }
    Index N() const { return x.size(); }
    bloch::Samples samples() const { return {x.data(), y.data(), N()}; }
    bloch::DesignGrid grid() const
    {
        return {f.data(), f.size(), sc.data(), sc.size(), targets.data()};
    }
    double pairSteps() const
    {
        return static_cast<double>(N()) * static_cast<double>(f.size() * sc.size());
    }
};

const DesignWorkload& workload()
{
    static const DesignWorkload w(1000, 10, 1000);
    return w;
}

void rate(benchmark::State& st, double pairSteps)
{
    st.counters["spin_steps_per_s"] =
        benchmark::Counter(pairSteps, benchmark::Counter::kIsIterationInvariantRate);
}

void scalarLoop(benchmark::State& st)
{
    const DesignWorkload& w = workload();
    bloch::SpinorTrack psi(w.N());
    std::vector<double> gx(w.N()), gy(w.N());
    for (auto _ : st) {
        const double J = bloch::designCostGradient(w.samples(), w.grid(), w.dt, 0.0, psi,
                                                   {gx.data(), gy.data()});
        benchmark::DoNotOptimize(J);
        benchmark::DoNotOptimize(gx.data());
    }
    rate(st, w.pairSteps());
}

void lanesRun(benchmark::State& st, Isa isa, unsigned threads, bool fresh)
{
    bloch::keepWorkers(!fresh);
    const DesignWorkload& w = workload();
    std::vector<double> gx(w.N()), gy(w.N());
    bloch::DesignRun run;
    run.isa = isa;
    run.threads = threads;
    for (auto _ : st) {
        const double J = bloch::designCostGradientRun(w.samples(), w.grid(), w.dt, 0.0,
                                                      {gx.data(), gy.data()}, run);
        benchmark::DoNotOptimize(J);
        benchmark::DoNotOptimize(gx.data());
    }
    bloch::keepWorkers(true);
    rate(st, w.pairSteps());
}

std::string lanesName(Isa isa, unsigned threads, bool fresh = false)
{
    return std::string("RfCostGradient/") + bloch::simd::isaName(isa) + (fresh ? "/fresh" : "") +
           "/threads:" + std::to_string(threads);
}

void tune(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3)
        ->ReportAggregatesOnly(false);
}

}  // namespace

int main(int argc, char** argv)
{
    const unsigned cores = std::min(15u, bloch::usableCores());
    std::vector<unsigned> threadCounts;
    for (unsigned t : {2u, 4u, 8u, 15u})
        if (t < cores)
            threadCounts.push_back(t);
    threadCounts.push_back(cores);
    threadCounts.erase(std::unique(threadCounts.begin(), threadCounts.end()), threadCounts.end());

    tune(benchmark::RegisterBenchmark("RfCostGradient/pair-loop/threads:1", scalarLoop));
    std::vector<Isa> isas;
    for (Isa isa : bloch::simd::kAllIsas)
        if (bloch::simd::isaSupported(isa)) {
            isas.push_back(isa);
            tune(benchmark::RegisterBenchmark(lanesName(isa, 1).c_str(), lanesRun, isa, 1u, false));
        }
    const Isa widest = bloch::simd::fastestIsa();
    for (unsigned t : threadCounts)
        if (t > 1)
            for (bool fresh : {false, true})
                tune(benchmark::RegisterBenchmark(lanesName(widest, t, fresh).c_str(), lanesRun,
                                                  widest, t, fresh));

    RateReporter reporter;
    if (!runBenchmarks(argc, argv, reporter))
        return 1;

    const double scalar = bestRate(reporter, "RfCostGradient/pair-loop/threads:1");
    std::printf("\nRfCostGradient, 1e4 pairs x 1000 steps, best of 3\n");
    std::printf("%-10s %8s %14s %12s %12s %14s\n", "lanes", "threads", "pair-steps/s", "x scalar",
                "per thread", "fresh threads");
    std::printf("%-10s %8u %14.3e %12.2f\n", "pair loop", 1u, scalar, 1.0);
    for (Isa isa : isas) {
        const double r = bestRate(reporter, lanesName(isa, 1));
        if (r > 0.0 && scalar > 0.0)
            std::printf("%-10s %8u %14.3e %12.2f %12s   (target on one core: 12 x)\n",
                        bloch::simd::isaName(isa), 1u, r, r / scalar, "");
    }
    const double one = bestRate(reporter, lanesName(widest, 1));
    for (unsigned t : threadCounts) {
        const double r = bestRate(reporter, lanesName(widest, t));
        const double fresh = bestRate(reporter, lanesName(widest, t, true));
        if (t > 1 && r > 0.0 && one > 0.0 && scalar > 0.0)
            std::printf("%-10s %8u %14.3e %12.2f %12.2f %14.2f   (target: 0.7 per thread; "
                        "fresh: threads started in the call, per thread)\n",
                        bloch::simd::isaName(widest), t, r, r / scalar, r / one / t,
                        fresh / one / t);
    }
    return 0;
}
