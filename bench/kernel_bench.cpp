// Throughput of the host-free kernels' scalar reference loops, in spin-steps
// per second (spinor steps per second for the RF designer); fast_path_bench
// sets the ensemble kernels' SIMD lanes against these.

#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/ensemble_loop.h"
#include "ensemble_workload.h"
#include "core/recording/record_ensemble.h"
#include "core/recording/record_precession.h"
#include "core/design/cost_gradient.h"
#include "core/design/pair_pass.h"
#include "core/design/rf_design.h"

namespace {

struct Workload : EnsembleWorkload {
    using EnsembleWorkload::EnsembleWorkload;
    // What the complex and multi-channel policies point into, filled by them.
    std::vector<double> a, phi;
    std::vector<const double*> channelAmp, channelPhase;
};

void countSpinSteps(benchmark::State& state, bloch::Index nSpins, bloch::Index N)
{
    state.counters["spin_steps_per_s"] = benchmark::Counter(
        static_cast<double>(nSpins * N) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// Runs the ensemble loop under the transmit policy that `makeTransmit(w)`
// builds for (and may store its per-spin data in) the workload.
template <class MakeTransmit>
void runEnsemble(benchmark::State& state, MakeTransmit makeTransmit)
{
    const auto nSpins = static_cast<bloch::Index>(state.range(0));
    const auto N = static_cast<bloch::Index>(state.range(1));
    Workload w(nSpins, N);
    const auto transmit = makeTransmit(w);
    for (auto _ : state) {
        bloch::SpinArrays spins = w.spins;
        bloch::simulateEnsemble(w.steps, transmit, spins);
        benchmark::DoNotOptimize(spins.Mx.data());
    }
    countSpinSteps(state, nSpins, N);
}

void SimEnsembleKernel(benchmark::State& state)
{
    runEnsemble(state, [](Workload& w) {
        return bloch::RealScaleTransmit{w.steps, w.B1.data()};
    });
}

void SimEnsembleIdealKernel(benchmark::State& state)
{
    runEnsemble(state, [](Workload& w) { return bloch::IdealTransmit{w.steps}; });
}

// A complex B1 off the real axis, the turned path.
void SimEnsembleComplexKernel(benchmark::State& state)
{
    runEnsemble(state, [](Workload& w) {
        w.a.assign(w.spins.n, 0.9);
        w.phi.assign(w.spins.n, 0.3);
        return bloch::ComplexScaleTransmit{w.steps, w.a.data(), w.phi.data()};
    });
}

// Channel count from the third argument; every channel plays the workload's RF.
void SimEnsembleMultiTxKernel(benchmark::State& state)
{
    const auto C = static_cast<bloch::Index>(state.range(2));
    runEnsemble(state, [C](Workload& w) {
        w.channelAmp.assign(C, w.RFamp.data());
        w.channelPhase.assign(C, w.RFphase.data());
        w.a.assign(w.spins.n * C, 0.9 / static_cast<double>(C));
        w.phi.assign(w.spins.n * C, 0.3);
        return bloch::ChannelSumTransmit{w.channelAmp.data(), w.channelPhase.data(), C,
                                         w.a.data(), w.phi.data()};
    });
}

void RecordEnsembleKernel(benchmark::State& state)
{
    const auto nSpins = static_cast<bloch::Index>(state.range(0));
    const auto N = static_cast<bloch::Index>(state.range(1));
    Workload w(nSpins, N);
    for (auto _ : state) {
        bloch::SpinArrays spins = w.spins;
        const bloch::SignalTrace signal =
            bloch::recordEnsemble(w.steps, w.B1.data(), w.RS.data(), spins,
                                 bloch::simd::Isa::Scalar);
        benchmark::DoNotOptimize(signal.re.data());
        benchmark::DoNotOptimize(spins.Mx.data());
    }
    countSpinSteps(state, nSpins, N);
}

// Spins start tipped into the transverse plane, as in an acquisition.
void RecordPrecessionKernel(benchmark::State& state)
{
    const auto nSpins = static_cast<bloch::Index>(state.range(0));
    const auto N = static_cast<bloch::Index>(state.range(1));
    Workload w(nSpins, N);
    for (bloch::Index i = 0; i < nSpins; ++i) {
        w.spins.Mx[i] = 1.0;
        w.spins.Mz[i] = 0.0;
    }
    for (auto _ : state) {
        bloch::SpinArrays spins = w.spins;
        const bloch::SignalTrace signal =
            bloch::recordPrecession(w.steps, spins, bloch::simd::Isa::Scalar);
        benchmark::DoNotOptimize(signal.re.data());
        benchmark::DoNotOptimize(spins.Mx.data());
    }
    countSpinSteps(state, nSpins, N);
}

// A smooth complex waveform of N samples, some 90 degrees over 1 ms.
struct DesignWorkload {
    std::vector<double> x, y, f, sc;
    std::vector<bloch::Spinor> targets;
    bloch::PassSettings settings;

    DesignWorkload(bloch::Index N, bloch::Index Ks, bloch::Index Kf)
    {
        for (bloch::Index j = 0; j < N; ++j) {
            x.push_back(250.0 + 50.0 * std::sin(0.05 * j));
            y.push_back(20.0 * std::cos(0.03 * j));
        }
        for (bloch::Index i = 0; i < Ks; ++i)
            sc.push_back(0.8 + 0.4 * i / (Ks > 1 ? Ks - 1 : 1));
        for (bloch::Index o = 0; o < Kf; ++o)
            f.push_back(-500.0 + 1000.0 * o / (Kf > 1 ? Kf - 1 : 1));
        targets.assign(Ks * Kf, {std::sqrt(0.5), 0.0, 0.0, std::sqrt(0.5)});
        // A small step keeps the waveform near where it started, so every
        // iteration does the same work.
        settings = {1e-3 / static_cast<double>(N), 1e2, 0.0};
    }
};

void PairPassKernel(benchmark::State& state)
{
    const auto N = static_cast<bloch::Index>(state.range(0));
    DesignWorkload w(N, 1, 1);
    bloch::SpinorTrack psi(N), lambda(N);
    for (auto _ : state) {
        const double cost = bloch::pairPass({w.x.data(), w.y.data(), N}, 1.0, 50.0, w.targets[0],
                                            w.settings, psi, lambda);
        benchmark::DoNotOptimize(cost);
    }
    state.counters["spinor_steps_per_s"] = benchmark::Counter(
        static_cast<double>(2 * N) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// One OptimizeRf iteration: a pass per (scale factor, offset) pair, then the
// amplitude limit.
void OptimizeRfIteration(benchmark::State& state)
{
    const auto N = static_cast<bloch::Index>(state.range(0));
    const auto Ks = static_cast<bloch::Index>(state.range(1));
    const auto Kf = static_cast<bloch::Index>(state.range(2));
    DesignWorkload w(N, Ks, Kf);
    const bloch::DesignGrid grid{w.f.data(), Kf, w.sc.data(), Ks, w.targets.data()};
    bloch::SpinorTrack psi(N), lambda(N);
    for (auto _ : state) {
        const double cost = bloch::designIteration({w.x.data(), w.y.data(), N}, grid, w.settings,
                                                   1e3, psi, lambda);
        benchmark::DoNotOptimize(cost);
    }
    state.counters["spinor_steps_per_s"] = benchmark::Counter(
        static_cast<double>(2 * N * Ks * Kf) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

// The scalar pair loop of RfCostGradient's cost and exact gradient (the
// reference its lanes and threads are held to; design_bench sets them side
// by side) on the grid of OptimizeRfIteration: a state track and a costate
// pass per pair, against one OptimizeRf iteration.
void CostGradientCall(benchmark::State& state)
{
    const auto N = static_cast<bloch::Index>(state.range(0));
    const auto Ks = static_cast<bloch::Index>(state.range(1));
    const auto Kf = static_cast<bloch::Index>(state.range(2));
    DesignWorkload w(N, Ks, Kf);
    const bloch::DesignGrid grid{w.f.data(), Kf, w.sc.data(), Ks, w.targets.data()};
    bloch::SpinorTrack psi(N);
    std::vector<double> gx(N), gy(N);
    for (auto _ : state) {
        const double cost = bloch::designCostGradient({w.x.data(), w.y.data(), N}, grid,
                                                      w.settings.dt, 0.0, psi,
                                                      {gx.data(), gy.data()});
        benchmark::DoNotOptimize(cost);
        benchmark::DoNotOptimize(gx.data());
    }
    state.counters["spinor_steps_per_s"] = benchmark::Counter(
        static_cast<double>(2 * N * Ks * Kf) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(SimEnsembleKernel)->Args({10000, 1000})->Unit(benchmark::kMillisecond);
BENCHMARK(RecordEnsembleKernel)->Args({10000, 1000})->Unit(benchmark::kMillisecond);
BENCHMARK(RecordPrecessionKernel)->Args({10000, 1000})->Unit(benchmark::kMillisecond);
BENCHMARK(SimEnsembleIdealKernel)->Args({10000, 1000})->Unit(benchmark::kMillisecond);
BENCHMARK(SimEnsembleComplexKernel)->Args({10000, 1000})->Unit(benchmark::kMillisecond);
BENCHMARK(SimEnsembleMultiTxKernel)
    ->Args({10000, 1000, 1})
    ->Args({10000, 1000, 4})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PairPassKernel)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(OptimizeRfIteration)->Args({512, 5, 21})->Unit(benchmark::kMillisecond);
BENCHMARK(CostGradientCall)->Args({512, 5, 21})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
