// What steps of many lengths cost against equal steps, for the functions that
// step one spin (the tracers) and for the recorder on a few spins and on many
// (in lanes, and on the scalar loop): a pulse of 1e5 steps of equal length;
// the same whose steps take two lengths in turn; every step of its own length
// but the last, which repeats the first (1e5 - 1 distinct lengths, formed
// once each into a table by the tracers and the scalar loop); and every step
// of its own length (1e5, which they form step by step, with no table). The
// lanes keep no table for either: they form each step's factors by their
// own exp. The summary gives each time per spin-step and its ratio to equal
// steps.

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/stop_check.h"
#include "ensemble_workload.h"
#include "rate_reporter.h"
#include "core/recording/record_ensemble.h"
#include "tracing/pulse_field.h"
#include "tracing/trajectory.h"

namespace {

using bloch::Index;

constexpr Index kSteps = 100000;

enum class Lengths { Equal, Two, OneRepeat, AllDistinct };
const char* const kLengthNames[] = {"equal", "two", "one_repeat", "distinct"};
constexpr int kLengthKinds = 4;

// The workload's pulse (5 ms over kSteps) on the grid asked for: the
// distinct lengths spread over 0.5 to 1.5 times the mean step.
struct Grid {
    bloch::StepLengths store;
    bloch::TimeGrid grid;

    explicit Grid(Lengths l)
    {
        const double dt = 5e-3 / double(kSteps);
        if (l == Lengths::Equal) {
            grid = bloch::makeTimeGrid(5e-3, kSteps);
            return;
        }
        std::vector<double> durations(kSteps);
        for (Index k = 0; k < kSteps; ++k)
            durations[k] = l == Lengths::Two ? dt * (k % 2 ? 0.75 : 1.25)
                                             : dt * (0.5 + double(k) / double(kSteps));
        if (l == Lengths::OneRepeat)
            durations[kSteps - 1] = durations[0];
        grid = bloch::makeTimeGrid(durations.data(), kSteps, store);
    }
};

void traceRun(benchmark::State& st, const EnsembleWorkload& w, Lengths l, bool relax)
{
    const Grid g(l);
    bloch::PulseSteps steps = w.steps;
    steps.grid = g.grid;
    const bloch::PulseField B(steps, 3.0, {0.01, 0.0, 0.0});
    std::vector<double> Mx(kSteps + 1), My(kSteps + 1), Mz(kSteps + 1);
    const bloch::TraceStep step =
        relax ? bloch::rotateAndRelax(1.0, 0.1, 1.0) : bloch::rotateOnly();
    for (auto _ : st) {
        bloch::trace(B.rows(), g.grid, {0.0, 0.0, 1.0}, step, {Mx.data(), My.data(), Mz.data()});
        benchmark::DoNotOptimize(Mz.data());
    }
    st.counters["spin_steps_per_s"] =
        benchmark::Counter(double(kSteps), benchmark::Counter::kIsIterationInvariantRate);
}

void recordRun(benchmark::State& st, const EnsembleWorkload& w, Lengths l, bloch::simd::Isa isa)
{
    const Grid g(l);
    bloch::PulseSteps steps = w.steps;
    steps.grid = g.grid;
    for (auto _ : st) {
        st.PauseTiming();
        bloch::SpinArrays spins = w.spins;
        st.ResumeTiming();
        const bloch::SignalTrace s =
            bloch::recordEnsemble(steps, w.B1.data(), w.RS.data(), spins, isa);
        benchmark::DoNotOptimize(s.re.data());
    }
    st.counters["spin_steps_per_s"] = benchmark::Counter(
        double(w.spins.n) * double(kSteps), benchmark::Counter::kIsIterationInvariantRate);
}

const char* const kWorks[] = {"TraceSpin", "TraceSpinDecay", "RecordEnsemble_4_spins",
                               "RecordEnsemble_512_spins", "RecordEnsemble_512_spins_scalar"};

std::string runName(const char* work, Lengths l)
{
    return std::string(work) + "/" + kLengthNames[int(l)];
}

}  // namespace

int main(int argc, char** argv)
{
    const EnsembleWorkload one(1, kSteps), few(4, kSteps), many(512, kSteps);
    const bloch::simd::Isa fastest = bloch::simd::fastestIsa(), scalar = bloch::simd::Isa::Scalar;
    for (int kind = 0; kind < kLengthKinds; ++kind) {
        const Lengths l = Lengths(kind);
        const auto add = [l](const char* w, auto run) {
            benchmark::RegisterBenchmark(runName(w, l).c_str(), run)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(0.3)
                ->Repetitions(3)
                ->ReportAggregatesOnly(false);
        };
        add(kWorks[0], [&one, l](benchmark::State& st) { traceRun(st, one, l, false); });
        add(kWorks[1], [&one, l](benchmark::State& st) { traceRun(st, one, l, true); });
        add(kWorks[2], [&few, l, fastest](benchmark::State& st) {
            recordRun(st, few, l, fastest);
        });
        add(kWorks[3], [&many, l, fastest](benchmark::State& st) {
            recordRun(st, many, l, fastest);
        });
        add(kWorks[4], [&many, l, scalar](benchmark::State& st) {
            recordRun(st, many, l, scalar);
        });
    }

    RateReporter reporter;
    if (!runBenchmarks(argc, argv, reporter))
        return 1;

    std::printf("\nBest of 3, ns per spin-step, 1e5 steps (ratio: to equal steps)\n");
    std::printf("%-32s %8s %8s %6s %10s %6s %8s %6s\n", "work", "equal", "two", "ratio",
                "one repeat", "ratio", "distinct", "ratio");
    for (const char* w : kWorks) {
        double ns[kLengthKinds];
        for (int l = 0; l < kLengthKinds; ++l) {
            const double rate = bestRate(reporter, runName(w, Lengths(l)));
            ns[l] = rate > 0.0 ? 1e9 / rate : 0.0;
        }
        if (ns[0] <= 0.0)
            continue;
        std::printf("%-32s %8.2f %8.2f %6.2f %10.2f %6.2f %8.2f %6.2f\n", w, ns[0],
                    ns[1], ns[1] / ns[0], ns[2], ns[2] / ns[0], ns[3], ns[3] / ns[0]);
    }
    // Lengths that repeat little keep no table in the lanes, which form each
    // step's factors by their own exp, in groups of spins as wide as for
    // equal steps.
    std::printf("Lanes at %lld distinct lengths: no table of relaxation factors, groups of "
                "%lld spins\n",
                static_cast<long long>(kSteps), static_cast<long long>(bloch::kTileSpins));
    return 0;
}
