// A sequence simulated as a user does it: a 3-slice 2D EPI of 64 x 64
// (bench/epi_sequence.h) through RecordEnsemble's kernel for a phantom of
// spins, on the default grid (1 us steps) and at the sequence's events, on
// one thread and on every core. The summary gives the steps of each grid,
// the best time of each run and its cost in ns per spin per ADC sample, the
// speed-up of the events grid, and how far its signal at the samples lies
// from the default grid's (whose samples all lie on step starts). Then the
// sample-time error of a spiral (1.4 us dwell) on the default grid and on
// its events, against equal steps of 0.1 us on which every sample starts a
// step (its spins without relaxation, which a rotation split into ten
// sub-steps would change by the splitting of rotation and relaxation).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/chunk_runner.h"
#include "epi_sequence.h"
#include "sequence_workload.h"
#include "spiral_sequence.h"

namespace {

using bloch::Index;
using Samples = std::vector<std::complex<double>>;

// The best of the repetitions of each run, s.
class BestTimes : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> best;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration)
                continue;
            const std::string name = r.run_name.function_name;
            const double t = r.GetAdjustedRealTime() * 1e-3;  // ms -> s
            const auto it = best.find(name);
            best[name] = it == best.end() ? t : std::min(it->second, t);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

double relativeMax(const Samples& a, const Samples& b)
{
    double top = 0, diff = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
        top = std::max(top, std::abs(b[j]));
        diff = std::max(diff, std::abs(a[j] - b[j]));
    }
    return diff / top;
}

double relativeRms(const Samples& a, const Samples& b)
{
    double err = 0, ref = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
        err += std::norm(a[j] - b[j]);
        ref += std::norm(b[j]);
    }
    return std::sqrt(err / ref);
}

void spiralError(const std::vector<PhantomSpin>& phantom, unsigned cores)
{
    const std::string text = spiralSequence();
    const PlayedPulse fine(text, 0.1e-6), coarse(text, 1e-6), events(text, 0);
    const Samples ref = recordAtSamples(fine, phantomArrays(phantom), cores);
    const Samples a = recordAtSamples(coarse, phantomArrays(phantom), cores);
    const Samples b = recordAtSamples(events, phantomArrays(phantom), cores);
    std::printf("\nSpiral, %zu ADC samples 1.4 us apart, %zu spins; signal(adc.step) against "
                "0.1 us steps (%zu):\n", ref.size(), phantom.size(), fine.size());
    std::printf("  %-14s %9zu steps   rms error %.3g   largest %.3g\n", "1 us steps",
                coarse.size(), relativeRms(a, ref), relativeMax(a, ref));
    std::printf("  %-14s %9zu steps   rms error %.3g   largest %.3g\n", "events",
                events.size(), relativeRms(b, ref), relativeMax(b, ref));
}

}  // namespace

int main(int argc, char** argv)
{
    const unsigned cores = bloch::usableCores();  // what 'Threads', 0 takes
    const std::string text = imagingEpi(3);
    const PlayedPulse grids[2] = {PlayedPulse(text, 1e-6), PlayedPulse(text, 0)};
    const char* gridName[2] = {"default", "events"};
    // About 15000 spins: some 60 chunks, so that 15 threads share them evenly.
    const std::vector<PhantomSpin> phantom = phantomSpins(0.6e-3);
    const bloch::SpinArrays spins = phantomArrays(phantom);

    for (int g = 0; g < 2; ++g)
        for (unsigned threads : {1u, cores}) {
            const std::string name = std::string("EpiRecord/") + gridName[g] + "/threads:" +
                                     std::to_string(threads);
            benchmark::RegisterBenchmark(name.c_str(), [&, g, threads](benchmark::State& st) {
                for (auto _ : st)
                    benchmark::DoNotOptimize(recordAtSamples(grids[g], spins, threads));
            })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
        }
    // Eight receive coils beside the one, on the events grid.
    for (unsigned threads : {1u, cores}) {
        const std::string name = std::string("EpiRecord8Coils/events/threads:") +
                                 std::to_string(threads);
        benchmark::RegisterBenchmark(name.c_str(), [&, threads](benchmark::State& st) {
            for (auto _ : st)
                benchmark::DoNotOptimize(recordCoilsAtSamples(grids[1], spins, 8, threads));
        })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
    }
    BestTimes times;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();

    const Index K = grids[0].samples();
    std::printf("\n3-slice 2D EPI 64 x 64, %zu ADC samples, %zu spins (best of 3)\n", K,
                spins.n);
    std::printf("%-8s %9s %8s %12s %14s %14s\n", "grid", "steps", "threads", "time s",
                "ns/spin/sample", "speed-up");
    for (unsigned threads : {1u, cores})
        for (int g = 0; g < 2; ++g) {
            const auto name = [&](int h) {
                return std::string("EpiRecord/") + gridName[h] + "/threads:" +
                       std::to_string(threads);
            };
            const auto t = times.best.find(name(g)), t0 = times.best.find(name(0));
            if (t == times.best.end() || t0 == times.best.end())
                continue;
            std::printf("%-8s %9zu %8u %12.4f %14.3f %14.2f\n", gridName[g], grids[g].size(),
                        threads, t->second, t->second * 1e9 / (double(spins.n) * double(K)),
                        t0->second / t->second);
        }
    std::printf("\n8 receive coils against 1 on the events grid (best of 3; at most 2x):\n");
    std::printf("%-8s %12s %12s %8s\n", "threads", "1 coil s", "8 coils s", "ratio");
    for (unsigned threads : {1u, cores}) {
        const std::string suffix = "/events/threads:" + std::to_string(threads);
        const auto one = times.best.find("EpiRecord" + suffix);
        const auto eight = times.best.find("EpiRecord8Coils" + suffix);
        if (one == times.best.end() || eight == times.best.end())
            continue;
        std::printf("%-8u %12.4f %12.4f %8.2f\n", threads, one->second, eight->second,
                    eight->second / one->second);
    }
    const Samples a = recordAtSamples(grids[0], spins, cores);
    const Samples b = recordAtSamples(grids[1], spins, cores);
    std::printf("events / default steps %.4f; largest |difference| of the signal at the samples "
                "%.3g of the largest |signal|\n", double(grids[1].size()) / double(grids[0].size()),
                relativeMax(b, a));
    std::vector<PhantomSpin> still = phantomSpins(1.5e-3);
    for (PhantomSpin& s : still)
        s.T1 = s.T2 = INFINITY;
    spiralError(still, cores);
    return 0;
}
