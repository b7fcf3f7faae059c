// Throughput of the host-free kernels, in spin-steps per second: the scalar
// reference loop against the dispatched fast path (and each instruction set's
// lanes alone), then a summary of the two with their ratio.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/ensemble_loop.h"
#include "core/simd/fast_ensemble.h"

namespace {

using bloch::Index;
using bloch::simd::Isa;

struct Workload {
    std::vector<double> RFamp, RFphase, Gx, Gy, Gz, B1;
    bloch::RfComponents rf;
    bloch::PulseSteps steps;
    bloch::SpinArrays spins;

    Workload(Index nSpins, Index N)
    {
        // A shaped pulse with every fourth step off, under constant gradients.
        for (Index k = 0; k < N; ++k) {
            RFamp.push_back(k % 4 == 0 ? 0.0 : 200.0 * std::sin(0.01 * k));
            RFphase.push_back(0.001 * k);
            Gx.push_back(10.0);
            Gy.push_back(-5.0);
            Gz.push_back(2.0);
        }
        rf = bloch::makeRfComponents(RFamp.data(), RFphase.data(), N);
        steps = {bloch::makeTimeGrid(5e-3, N), rf.rfx.data(), rf.rfy.data(), Gx.data(),
                 Gy.data(), Gz.data()};
        spins.resize(nSpins);
        B1.assign(nSpins, 0.9);
        for (Index i = 0; i < nSpins; ++i) {
            spins.x[i] = 0.01 * i;
            spins.Mz[i] = 1.0;
            spins.cs[i] = 3.0;
            spins.T1[i] = 1.0;
            spins.T2[i] = 0.1;
            spins.M0[i] = 1.0;
        }
    }

    void runScalar(bloch::SpinArrays& s) const
    {
        bloch::simulateEnsemble(steps, bloch::RealScaleTransmit{steps, B1.data()}, s);
    }
    void runFast(bloch::SpinArrays& s, Isa isa) const
    {
        bloch::simd::simulateEnsembleFast(steps, {B1.data()}, s, isa);
    }
};

const Index kSizes[][2] = {{10000, 1000}, {4096, 4096}};

std::string sizeName(const Index* size)
{
    return std::to_string(size[0]) + "x" + std::to_string(size[1]);
}

// Runs `body` on a fresh copy of the spins each iteration.
template <class Body>
void spinSteps(benchmark::State& state, Index nSpins, Index N, Body body)
{
    const Workload w(nSpins, N);
    for (auto _ : state) {
        bloch::SpinArrays spins = w.spins;
        body(w, spins);
        benchmark::DoNotOptimize(spins.Mx.data());
        benchmark::ClobberMemory();
    }
    state.counters["spin_steps_per_s"] = benchmark::Counter(
        static_cast<double>(nSpins * N) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// Keeps every run's rate, by name, for the summary.
class RateReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rate;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            const auto it = r.counters.find("spin_steps_per_s");
            if (it != r.counters.end())
                rate[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The largest difference between the fast path and the scalar loop over every
// M component of the workload, as a check of the figures' meaning.
double largestDifference(Index nSpins, Index N, Isa isa)
{
    const Workload w(nSpins, N);
    bloch::SpinArrays ref = w.spins;
    bloch::SpinArrays fast = w.spins;
    w.runScalar(ref);
    w.runFast(fast, isa);
    double d = 0.0;
    for (Index i = 0; i < nSpins; ++i)
        d = std::max({d, std::fabs(fast.Mx[i] - ref.Mx[i]), std::fabs(fast.My[i] - ref.My[i]),
                      std::fabs(fast.Mz[i] - ref.Mz[i])});
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    const Isa best = bloch::simd::fastestIsa();
    for (const auto& size : kSizes) {
        const Index n = size[0], N = size[1];
        const std::string tail = "/" + sizeName(size);
        benchmark::RegisterBenchmark(("SimEnsembleScalar" + tail).c_str(),
                                     [=](benchmark::State& st) {
                                         spinSteps(st, n, N, [](const Workload& w, auto& s) {
                                             w.runScalar(s);
                                         });
                                     })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("SimEnsembleFast" + tail).c_str(),
                                     [=](benchmark::State& st) {
                                         spinSteps(st, n, N, [=](const Workload& w, auto& s) {
                                             w.runFast(s, best);
                                         });
                                     })
            ->Unit(benchmark::kMillisecond);
        for (const Isa isa : bloch::simd::kAllIsas) {
            if (isa == Isa::Scalar || isa == best || !bloch::simd::isaSupported(isa))
                continue;
            const std::string name =
                std::string("SimEnsembleLanes_") + bloch::simd::isaName(isa) + tail;
            benchmark::RegisterBenchmark(name.c_str(),
                                         [=](benchmark::State& st) {
                                             spinSteps(st, n, N, [=](const Workload& w, auto& s) {
                                                 w.runFast(s, isa);
                                             });
                                         })
                ->Unit(benchmark::kMillisecond);
        }
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nSimEnsemble kernel, fast path on %s (%d spins per lane vector)\n",
                bloch::simd::isaName(best), bloch::simd::laneWidth(best));
    std::printf("%-12s %16s %16s %7s %14s\n", "spins x N", "scalar /s", "fast /s", "ratio",
                "max |diff|");
    for (const auto& size : kSizes) {
        const std::string tail = "/" + sizeName(size);
        const double scalar = reporter.rate["SimEnsembleScalar" + tail];
        const double fast = reporter.rate["SimEnsembleFast" + tail];
        if (scalar <= 0.0 || fast <= 0.0)
            continue;  // filtered out on the command line
        std::printf("%-12s %16.3e %16.3e %7.2f %14.2e\n", sizeName(size).c_str(), scalar, fast,
                    fast / scalar, largestDifference(size[0], size[1], best));
    }
    return 0;
}
