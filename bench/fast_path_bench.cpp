// Throughput of the ensemble simulators' and recorders' kernels, in spin-steps
// per second: the scalar reference loop against the dispatched fast path (and,
// for SimEnsemble, each narrower instruction set's lanes alone), then a
// summary of the two with their ratio.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/ensemble_loop.h"
#include "core/simd/fast_ensemble.h"
#include "ensemble_workload.h"
#include "rate_reporter.h"
#include "ensemble/transmit_paths.h"
#include "recording/record_ensemble.h"
#include "recording/record_precession.h"
#include "recording/record_uniform.h"

namespace {

using bloch::Index;
using bloch::simd::Isa;

struct Workload : EnsembleWorkload {
    static constexpr Index kChannels = 2;
    std::vector<double> a, phi, channelA, channelPhi;
    std::vector<const double*> channelAmp, channelPhase;

    Workload(Index nSpins, Index N) : EnsembleWorkload(nSpins, N)
    {
        // A complex B1 off the real axis (the turned path).
        a.assign(nSpins, 0.9);
        phi.assign(nSpins, 0.3);
        // Two channels, both playing the pulse's RF, B1 = 0.45*exp(i*0.3) each.
        channelAmp.assign(kChannels, RFamp.data());
        channelPhase.assign(kChannels, RFphase.data());
        channelA.assign(nSpins * kChannels, 0.45);
        channelPhi.assign(nSpins * kChannels, 0.3);
    }
};

// One simulator as the benchmark runs it: its kernel on `isa` (Scalar: the
// reference loop).
struct Simulator {
    const char* name;
    void (*run)(const Workload& w, bloch::SpinArrays& spins, Isa isa);
    bool tipped;  // spins start in the transverse plane (an acquisition)
};

const Simulator kSimulators[] = {
    {"SimEnsemble",
     [](const Workload& w, bloch::SpinArrays& s, Isa isa) {
         if (isa == Isa::Scalar)
             bloch::simulateEnsemble(w.steps, bloch::RealScaleTransmit{w.steps, w.B1.data()}, s);
         else
             bloch::simd::simulateEnsembleFast(w.steps, {w.B1.data()}, s, isa);
     },
     false},
    {"SimEnsembleComplex",
     [](const Workload& w, bloch::SpinArrays& s, Isa isa) {
         bloch::simulateComplexGain(w.steps, w.a.data(), w.phi.data(), s, isa);
     },
     false},
    {"SimEnsembleIdeal",
     [](const Workload& w, bloch::SpinArrays& s, Isa isa) { bloch::simulateIdeal(w.steps, s, isa); },
     false},
    {"SimEnsembleMultiTx(2)",
     [](const Workload& w, bloch::SpinArrays& s, Isa isa) {
         bloch::simulateChannelSum(w.steps, w.channelAmp.data(), w.channelPhase.data(),
                                   Workload::kChannels, w.channelA.data(), w.channelPhi.data(), s,
                                   isa);
     },
     false},
    {"RecordEnsemble",
     [](const Workload& w, bloch::SpinArrays& s, Isa isa) {
         const bloch::SignalTrace t = bloch::recordEnsemble(w.steps, w.B1.data(), w.RS.data(), s, isa);
         benchmark::DoNotOptimize(t.re.data());
     },
     false},
    {"RecordEnsembleUniform",
     [](const Workload& w, bloch::SpinArrays& s, Isa isa) {
         const bloch::SignalTrace t =
             bloch::recordEnsembleUniform(w.steps, {1.0, 0.1, 1.0}, s, isa);
         benchmark::DoNotOptimize(t.re.data());
     },
     false},
    {"RecordPrecession",
     [](const Workload& w, bloch::SpinArrays& s, Isa isa) {
         const bloch::SignalTrace t = bloch::recordPrecession(w.steps, s, isa);
         benchmark::DoNotOptimize(t.re.data());
     },
     true},
};

const Index kSizes[][2] = {{10000, 1000}, {4096, 4096}};

std::string sizeName(Index n, Index N)
{
    return std::to_string(n) + "x" + std::to_string(N);
}

// Runs the simulator on a fresh copy of the spins each iteration.
void spinSteps(benchmark::State& state, const Simulator& sim, Index nSpins, Index N, Isa isa)
{
    Workload w(nSpins, N);
    if (sim.tipped)
        for (Index i = 0; i < nSpins; ++i) {
            w.spins.Mx[i] = 1.0;
            w.spins.Mz[i] = 0.0;
        }
    for (auto _ : state) {
        bloch::SpinArrays spins = w.spins;
        sim.run(w, spins, isa);
        benchmark::DoNotOptimize(spins.Mx.data());
        benchmark::ClobberMemory();
    }
    state.counters["spin_steps_per_s"] = benchmark::Counter(
        static_cast<double>(nSpins * N) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// The largest difference between the fast path and the scalar loop over every
// M component of the workload, as a check of the figures' meaning.
double largestDifference(const Simulator& sim, Index nSpins, Index N, Isa isa)
{
    const Workload w(nSpins, N);
    bloch::SpinArrays ref = w.spins;
    bloch::SpinArrays fast = w.spins;
    sim.run(w, ref, Isa::Scalar);
    sim.run(w, fast, isa);
    double d = 0.0;
    for (Index i = 0; i < nSpins; ++i)
        d = std::max({d, std::fabs(fast.Mx[i] - ref.Mx[i]), std::fabs(fast.My[i] - ref.My[i]),
                      std::fabs(fast.Mz[i] - ref.Mz[i])});
    return d;
}

void registerRun(const Simulator& sim, const std::string& label, Index n, Index N, Isa isa)
{
    const std::string name = std::string(sim.name) + label + "/" + sizeName(n, N);
    benchmark::RegisterBenchmark(name.c_str(), [&sim, n, N, isa](benchmark::State& st) {
        spinSteps(st, sim, n, N, isa);
    })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    const Isa best = bloch::simd::fastestIsa();
    for (const auto& size : kSizes) {
        for (const Simulator& sim : kSimulators) {
            registerRun(sim, "Scalar", size[0], size[1], Isa::Scalar);
            registerRun(sim, "Fast", size[0], size[1], best);
        }
        // Each narrower set's lanes alone, for SimEnsemble.
        for (const Isa isa : bloch::simd::kAllIsas)
            if (isa != Isa::Scalar && isa != best && bloch::simd::isaSupported(isa))
                registerRun(kSimulators[0], std::string("Lanes_") + bloch::simd::isaName(isa),
                            size[0], size[1], isa);
    }

    RateReporter reporter;
    if (!runBenchmarks(argc, argv, reporter))
        return 1;

    std::printf("\nSpin-steps per second, fast path on %s (%d spins per lane vector)\n",
                bloch::simd::isaName(best), bloch::simd::laneWidth(best));
    std::printf("%-22s %-12s %12s %12s %7s %10s\n", "kernel", "spins x N", "scalar /s",
                "fast /s", "ratio", "max |dM|");
    for (const auto& size : kSizes) {
        for (const Simulator& sim : kSimulators) {
            const std::string tail = "/" + sizeName(size[0], size[1]);
            const double scalar = reporter.rate[std::string(sim.name) + "Scalar" + tail];
            const double fast = reporter.rate[std::string(sim.name) + "Fast" + tail];
            if (scalar <= 0.0 || fast <= 0.0)
                continue;  // filtered out on the command line
            std::printf("%-22s %-12s %12.3e %12.3e %7.2f %10.2e\n", sim.name,
                        sizeName(size[0], size[1]).c_str(), scalar, fast, fast / scalar,
                        largestDifference(sim, size[0], size[1], best));
        }
    }
    return 0;
}
