// Throughput of the ensemble simulators' and recorders' kernels, in spin-steps
// per second: the scalar reference loop against the dispatched fast path (and,
// for SimEnsemble, each narrower instruction set's lanes alone), then a
// summary of the two with their ratio. TraceSpin's tracer (one spin, scalar
// steps) in steps per second beside them. Then each set's lanes on a pulse of
// equal steps against the same pulse with steps of mixed lengths, side by
// side, best of several rounds each, and still spins against moving ones
// (every spin with a velocity) the same way. Last the kernel's own targets
// (kernel_beside.h), where the lane kernels are built.
//
// --summary=FILE also writes the summary as tab-separated lines (function,
// spins x N, scalar /s, fast /s), which bench/gateway_bench.m reads to set the
// figures through the host beside the kernels'.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/bulk_motion.h"
#include "core/ensemble_loop.h"
#include "core/simd/fast_ensemble.h"
#include "ensemble_workload.h"
#if defined(BLOCH_KERNEL_BESIDE)
#include "kernel_beside.h"
#include "kernel_bound.h"
#endif
#include "rate_reporter.h"
#include "core/transmit_paths.h"
#include "core/recording/record_ensemble.h"
#include "core/recording/record_precession.h"
#include "core/recording/record_uniform.h"
#include "tracing/pulse_field.h"
#include "tracing/trajectory.h"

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

    // The same pulse with steps of mixed lengths: seven lengths from half to
    // twice the equal step's, in turn, so that the turns stay as small.
    bloch::StepLengths lengths;
    void mixLengths()
    {
        std::vector<double> durations;
        for (Index k = 0; k < steps.grid.N; ++k)
            durations.push_back(steps.grid.dt * (0.5 + 0.25 * static_cast<double>(k % 7)));
        lengths = bloch::distinctLengths(durations.data(), steps.grid.N);
        steps.grid = bloch::gridOf(lengths);
    }

    // Every spin moving, at some 0.1 to 0.5 m/s along all three axes (a few
    // mm over the pulse's 5 ms), each at a velocity of its own.
    void giveVelocities()
    {
        const Index n = spins.n;
        spins.vx.assign(n, 0.0);
        spins.vy.assign(n, 0.0);
        spins.vz.assign(n, 0.0);
        for (Index i = 0; i < n; ++i) {
            spins.vx[i] = 0.3 + 0.2 * std::sin(0.1 * static_cast<double>(i));
            spins.vy[i] = -0.1;
            spins.vz[i] = 0.05 * std::cos(0.3 * static_cast<double>(i));
        }
    }
};

// One simulator as the benchmark runs it: its kernel on `isa` (Scalar: the
// reference loop).
struct Simulator {
    const char* name;
    const char* function;  // the host function whose kernel this is
    void (*run)(const Workload& w, bloch::SpinArrays& spins, Isa isa);
    bool tipped;  // spins start in the transverse plane (an acquisition)
};

const Simulator kSimulators[] = {
    {"SimEnsemble", "SimEnsemble",
     [](const Workload& w, bloch::SpinArrays& s, Isa isa) {
         if (isa == Isa::Scalar)
             bloch::simulateEnsemble(w.steps, bloch::RealScaleTransmit{w.steps, w.B1.data()}, s);
         else
             bloch::simd::simulateEnsembleFast(w.steps, {w.B1.data()}, s, isa);
     },
     false},
    {"SimEnsembleComplex", "SimEnsembleComplex",
     [](const Workload& w, bloch::SpinArrays& s, Isa isa) {
         bloch::simulateComplexGain(w.steps, w.a.data(), w.phi.data(), s, isa);
     },
     false},
    {"SimEnsembleIdeal", "SimEnsembleIdeal",
     [](const Workload& w, bloch::SpinArrays& s, Isa isa) { bloch::simulateIdeal(w.steps, s, isa); },
     false},
    {"SimEnsembleMultiTx(2)", "SimEnsembleMultiTx",
     [](const Workload& w, bloch::SpinArrays& s, Isa isa) {
         bloch::simulateChannelSum(w.steps, w.channelAmp.data(), w.channelPhase.data(),
                                   Workload::kChannels, w.channelA.data(), w.channelPhi.data(), s,
                                   isa);
     },
     false},
    {"RecordEnsemble", "RecordEnsemble",
     [](const Workload& w, bloch::SpinArrays& s, Isa isa) {
         const bloch::SignalTrace t = bloch::recordEnsemble(w.steps, w.B1.data(), w.RS.data(), s, isa);
         benchmark::DoNotOptimize(t.re.data());
     },
     false},
    {"RecordEnsembleUniform", "RecordEnsembleUniform",
     [](const Workload& w, bloch::SpinArrays& s, Isa isa) {
         const bloch::SignalTrace t =
             bloch::recordEnsembleUniform(w.steps, {1.0, 0.1, 1.0}, s, isa);
         benchmark::DoNotOptimize(t.re.data());
     },
     false},
    {"RecordPrecession", "RecordPrecession",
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

// The diffusion coefficient of every spin where they diffuse, unit of
// position squared per second (the workload's spins stand 0.01 apart).
constexpr double kBenchD = 1e-6;

// Runs the simulator on a fresh copy of the spins each iteration.
void spinSteps(benchmark::State& state, const Simulator& sim, Index nSpins, Index N, Isa isa,
               bool mixed = false, bool moving = false, bool diffusing = false)
{
    Workload w(nSpins, N);
    if (mixed)
        w.mixLengths();
    if (moving)
        w.giveVelocities();
    if (diffusing)
        w.spins.D.assign(nSpins, kBenchD);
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

// TraceSpin's tracer alone at N steps (the gateway's work without the host's),
// in steps per second under the spin_steps_per_s counter.
void traceSteps(benchmark::State& state, Index N)
{
    const EnsembleWorkload w(1, N);
    std::vector<double> Mx(N + 1), My(N + 1), Mz(N + 1);
    const bloch::Trajectory out{Mx.data(), My.data(), Mz.data()};
    for (auto _ : state) {
        const bloch::PulseField B(w.steps, 3.0, {0.01, 0.0, 0.0});
        bloch::trace(B.rows(), w.steps.grid, {0.0, 0.0, 1.0}, bloch::rotateOnly(), out);
        benchmark::DoNotOptimize(Mx.data());
        benchmark::ClobberMemory();
    }
    state.counters["spin_steps_per_s"] = benchmark::Counter(
        static_cast<double>(N) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

constexpr Index kTraceSteps = 100000;

// Equal against mixed step lengths: these simulators (the rotating lanes with
// and without a signal, and free precession), rounds of each alternately.
const char* const kLengthSimulators[] = {"SimEnsemble", "RecordEnsemble", "RecordPrecession"};
constexpr Index kLengthSize[2] = {4096, 4096};
constexpr int kLengthRounds = 5;
constexpr double kLengthMark = 0.90;  // mixed against equal lengths, at least

// One run a round, named with the round after a slash.
std::string lengthName(const char* sim, Isa isa, bool mixed)
{
    return std::string("StepLengths/") + sim + "/" + bloch::simd::isaName(isa) +
           (mixed ? "/mixed" : "/equal");
}

const Simulator& simulatorNamed(const char* name)
{
    for (const Simulator& sim : kSimulators)
        if (std::strcmp(sim.name, name) == 0)
            return sim;
    return kSimulators[0];
}

void registerLengths()
{
    for (int round = 0; round < kLengthRounds; ++round)
        for (const char* name : kLengthSimulators)
            for (const Isa isa : bloch::simd::kAllIsas) {
                if (isa == Isa::Scalar || !bloch::simd::isaSupported(isa))
                    continue;
                for (const bool mixed : {false, true}) {
                    const Simulator& sim = simulatorNamed(name);
                    benchmark::RegisterBenchmark(
                        (lengthName(name, isa, mixed) + "/" + std::to_string(round)).c_str(),
                        [&sim, isa, mixed](benchmark::State& st) {
                            spinSteps(st, sim, kLengthSize[0], kLengthSize[1], isa, mixed);
                        })
                        ->Unit(benchmark::kMillisecond);
                }
            }
}

// The best round of each, mixed against equal.
void printLengths(const RateReporter& reporter)
{
    const auto best = [&](const char* name, Isa isa, bool mixed) {
        return bestRate(reporter, lengthName(name, isa, mixed));
    };
    std::printf("\nSpin-steps per second, equal steps against mixed lengths (7 lengths), %s, "
                "best of %d\n",
                sizeName(kLengthSize[0], kLengthSize[1]).c_str(), kLengthRounds);
    std::printf("%-22s %-8s %12s %12s %7s   held against %.2f\n", "kernel", "lanes", "equal /s",
                "mixed /s", "ratio", kLengthMark);
    for (const char* name : kLengthSimulators)
        for (const Isa isa : bloch::simd::kAllIsas) {
            const double equal = best(name, isa, false);
            const double mixed = best(name, isa, true);
            if (equal <= 0.0 || mixed <= 0.0)
                continue;
            const double ratio = mixed / equal;
            std::printf("%-22s %-8s %12.3e %12.3e %7.2f   %s\n", name, bloch::simd::isaName(isa),
                        equal, mixed, ratio, ratio >= kLengthMark ? "met" : "NOT met");
        }
}

// A still object against one that moves ('Motion': a translation and a
// turn sampled every 0.5 ms over the pulse), through the fastest lanes: the
// moving run forms its gradient rows and common offsets (movePulse) inside
// the timed call, as a gateway does once per call.
const char* const kMotionSimulators[] = {"SimEnsemble", "RecordEnsemble", "RecordPrecession"};
constexpr int kMotionRounds = 5;

bloch::BulkMotion benchMotion(double T)
{
    bloch::BulkMotion m;
    for (int j = 0; 0.5e-3 * j <= T + 0.5e-3; ++j) {
        const double a = 0.2 * std::sin(j), c = std::cos(a), s = std::sin(a);
        m.t.push_back(0.5e-3 * j);
        m.d.insert(m.d.end(), {0.001 * j, -0.0005 * j, 0.0002});
        m.R.insert(m.R.end(), {c, s, 0.0, -s, c, 0.0, 0.0, 0.0, 1.0});
    }
    return m;
}

std::string motionName(const char* sim, bool moving)
{
    return std::string("Motion/") + sim + (moving ? "/moving" : "/still");
}

void registerMotion()
{
    const Isa best = bloch::simd::fastestIsa();
    for (int round = 0; round < kMotionRounds; ++round)
        for (const char* name : kMotionSimulators)
            for (const bool moving : {false, true}) {
                const Simulator& sim = simulatorNamed(name);
                benchmark::RegisterBenchmark(
                    (motionName(name, moving) + "/" + std::to_string(round)).c_str(),
                    [&sim, moving, best](benchmark::State& st) {
                        Workload w(kLengthSize[0], kLengthSize[1]);
                        if (sim.tipped)
                            for (Index i = 0; i < w.spins.n; ++i) {
                                w.spins.Mx[i] = 1.0;
                                w.spins.Mz[i] = 0.0;
                            }
                        const bloch::BulkMotion m = benchMotion(5e-3);
                        const bloch::PulseSteps still = w.steps;
                        for (auto _ : st) {
                            bloch::SpinArrays spins = w.spins;
                            if (moving) {
                                const bloch::MovedPulse moved = bloch::movePulse(still, m);
                                w.steps = moved.steps;
                                sim.run(w, spins, best);
                                w.steps = still;
                            } else {
                                sim.run(w, spins, best);
                            }
                            benchmark::DoNotOptimize(spins.Mx.data());
                            benchmark::ClobberMemory();
                        }
                        st.counters["spin_steps_per_s"] = benchmark::Counter(
                            static_cast<double>(w.spins.n * w.steps.grid.N) *
                                static_cast<double>(st.iterations()),
                            benchmark::Counter::kIsRate);
                    })
                    ->Unit(benchmark::kMillisecond);
            }
}

void printMotion(const RateReporter& reporter)
{
    std::printf("\nSpin-steps per second, a still object against a moving one ('Motion'), %s, "
                "%s, best of %d\n",
                sizeName(kLengthSize[0], kLengthSize[1]).c_str(),
                bloch::simd::isaName(bloch::simd::fastestIsa()), kMotionRounds);
    std::printf("%-22s %12s %12s %7s\n", "kernel", "still /s", "moving /s", "ratio");
    for (const char* name : kMotionSimulators) {
        const double still = bestRate(reporter, motionName(name, false));
        const double moving = bestRate(reporter, motionName(name, true));
        if (still > 0.0 && moving > 0.0)
            std::printf("%-22s %12.3e %12.3e %7.2f\n", name, still, moving, moving / still);
    }
}

// Still spins against diffusing ones (every spin walking, random_walk.h),
// the same simulators, rounds of each alternately.
constexpr int kWalkRounds = 5;
constexpr double kWalkMark = 0.50;  // diffusing against still, at least

std::string walkName(const char* sim, Isa isa, bool diffusing)
{
    return std::string("Diffusion/") + sim + "/" + bloch::simd::isaName(isa) +
           (diffusing ? "/diffusing" : "/still");
}

void registerWalks()
{
    for (int round = 0; round < kWalkRounds; ++round)
        for (const char* name : kLengthSimulators)
            for (const Isa isa : bloch::simd::kAllIsas) {
                if (!bloch::simd::isaSupported(isa))
                    continue;
                for (const bool diffusing : {false, true}) {
                    const Simulator& sim = simulatorNamed(name);
                    benchmark::RegisterBenchmark(
                        (walkName(name, isa, diffusing) + "/" + std::to_string(round)).c_str(),
                        [&sim, isa, diffusing](benchmark::State& st) {
                            spinSteps(st, sim, kLengthSize[0], kLengthSize[1] / 4, isa, false,
                                      false, diffusing);
                        })
                        ->Unit(benchmark::kMillisecond);
                }
            }
}

// The best round of each, diffusing against still.
void printWalks(const RateReporter& reporter)
{
    std::printf("\nSpin-steps per second, still spins against diffusing ones (every spin "
                "walks), %s, best of %d\n",
                sizeName(kLengthSize[0], kLengthSize[1] / 4).c_str(), kWalkRounds);
    std::printf("%-22s %-8s %12s %12s %7s   held against %.2f\n", "kernel", "lanes",
                "still /s", "diffusing /s", "ratio", kWalkMark);
    for (const char* name : kLengthSimulators)
        for (const Isa isa : bloch::simd::kAllIsas) {
            const double still = bestRate(reporter, walkName(name, isa, false));
            const double walking = bestRate(reporter, walkName(name, isa, true));
            if (still <= 0.0 || walking <= 0.0)
                continue;
            const double ratio = walking / still;
            std::printf("%-22s %-8s %12.3e %12.3e %7.2f   %s\n", name, bloch::simd::isaName(isa),
                        still, walking, ratio, ratio >= kWalkMark ? "met" : "NOT met");
        }
}

// Still spins against moving ones (each step's offset at the spin's position
// in the step's middle): the same simulators, rounds of each alternately.
constexpr double kMovingMark = 1.0 / 1.1;  // moving against still, at least

std::string movingName(const char* sim, Isa isa, bool moving)
{
    return std::string("Moving/") + sim + "/" + bloch::simd::isaName(isa) +
           (moving ? "/moving" : "/still");
}

void registerMoving()
{
    for (int round = 0; round < kLengthRounds; ++round)
        for (const char* name : kLengthSimulators)
            for (const Isa isa : bloch::simd::kAllIsas) {
                if (isa == Isa::Scalar || !bloch::simd::isaSupported(isa))
                    continue;
                for (const bool moving : {false, true}) {
                    const Simulator& sim = simulatorNamed(name);
                    benchmark::RegisterBenchmark(
                        (movingName(name, isa, moving) + "/" + std::to_string(round)).c_str(),
                        [&sim, isa, moving](benchmark::State& st) {
                            spinSteps(st, sim, kLengthSize[0], kLengthSize[1], isa, false,
                                      moving);
                        })
                        ->Unit(benchmark::kMillisecond);
                }
            }
}

void printMoving(const RateReporter& reporter)
{
    std::printf("\nSpin-steps per second, still spins against moving ones, %s, best of %d\n",
                sizeName(kLengthSize[0], kLengthSize[1]).c_str(), kLengthRounds);
    std::printf("%-22s %-8s %12s %12s %7s   held against %.2f\n", "kernel", "lanes", "still /s",
                "moving /s", "ratio", kMovingMark);
    for (const char* name : kLengthSimulators)
        for (const Isa isa : bloch::simd::kAllIsas) {
            const double still = bestRate(reporter, movingName(name, isa, false));
            const double moving = bestRate(reporter, movingName(name, isa, true));
            if (still <= 0.0 || moving <= 0.0)
                continue;
            const double ratio = moving / still;
            std::printf("%-22s %-8s %12.3e %12.3e %7.2f   %s\n", name, bloch::simd::isaName(isa),
                        still, moving, ratio, ratio >= kMovingMark ? "met" : "NOT met");
        }
}

// Takes --summary=FILE out of the arguments; nullptr when not given.
const char* summaryPath(int& argc, char** argv)
{
    const char* path = nullptr;
    int kept = 1;
    for (int a = 1; a < argc; ++a) {
        if (std::strncmp(argv[a], "--summary=", 10) == 0)
            path = argv[a] + 10;
        else
            argv[kept++] = argv[a];
    }
    argc = kept;
    return path;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* summary = summaryPath(argc, argv);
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

    const std::string traceName = "TraceSpinTracer/" + std::to_string(kTraceSteps);
    benchmark::RegisterBenchmark(traceName.c_str(), [](benchmark::State& st) {
        traceSteps(st, kTraceSteps);
    })->Unit(benchmark::kMillisecond);

    registerLengths();
    registerMotion();
    registerMoving();
    registerWalks();
#if defined(BLOCH_KERNEL_BESIDE)
    registerKernelBeside();
    registerPathBounds();
#endif

    RateReporter reporter;
    if (!runBenchmarks(argc, argv, reporter))
        return 1;
    FILE* out = summary ? std::fopen(summary, "w") : nullptr;
    if (summary && !out)
        std::fprintf(stderr, "cannot write %s\n", summary);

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
            if (out)
                std::fprintf(out, "%s\t%s\t%.6e\t%.6e\n", sim.function,
                             sizeName(size[0], size[1]).c_str(), scalar, fast);
        }
    }
    const double trace = reporter.rate[traceName];
    if (trace > 0.0) {
        std::printf("%-22s %-12s %12.3e %12s   (one spin, steps per second)\n", "TraceSpin",
                    sizeName(1, kTraceSteps).c_str(), trace, "-");
        if (out)
            std::fprintf(out, "TraceSpin\t%s\t%.6e\t%.6e\n", sizeName(1, kTraceSteps).c_str(),
                         trace, trace);
    }
    if (out)
        std::fclose(out);
    printLengths(reporter);
    printMotion(reporter);
    printMoving(reporter);
    printWalks(reporter);
#if defined(BLOCH_KERNEL_BESIDE)
    printKernelTargets(reporter);
    printPathBounds(reporter);
#endif
    return 0;
}
