#pragma once

// A sequence file played as the recorders see it (on the default grid, on
// equal steps of a chosen length, or at its events), the signal at its ADC
// samples, and the phantom the image example uses: an L and a smaller,
// brighter square off centre, spins 1.5 mm apart in the plane z = 0.

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "core/ensemble_run.h"
#include "core/spin_arrays.h"
#include "core/time_grid.h"
#include "core/recording/record_ensemble.h"
#include "sequence/sequence_play.h"

struct PlayedPulse {
    bloch::pulseq::PlayedSequence played;
    bloch::RfComponents rf;
    bloch::StepLengths store;
    bloch::PulseSteps steps;

    // dt = 0: at the sequence's events.
    PlayedPulse(const std::string& text, double dt)
    {
        const bloch::pulseq::SequenceFile file = bloch::pulseq::parseSequence(text, "seq");
        bloch::pulseq::PlayOptions o;
        o.count = file.blocks.size();
        o.dt = dt;
        o.events = dt == 0;
        played = bloch::pulseq::playSequence(file, o);
        const bloch::Index N = played.RFamp.size();
        rf = bloch::makeRfComponents(played.RFamp.data(), played.RFphase.data(), N);
        const bloch::TimeGrid grid = o.events
                                         ? bloch::makeTimeGrid(played.steps.data(), N, store)
                                         : bloch::makeTimeGrid(played.tp, N);
        steps = {grid, rf.rfx.data(), rf.rfy.data(), played.Gx.data(), played.Gy.data(),
                 played.Gz.data()};
    }
    bloch::Index size() const { return played.RFamp.size(); }
    bloch::Index samples() const { return played.adc.t.size(); }
};

// The phantom of the image example: an L of arms 30 mm wide (100 mm tall at
// x = -60..-30 mm, its foot to x = +10 mm at y = -60..-30 mm), and a square
// of 30 mm centred at (45, 25) mm twice as bright; T1 1 s, T2 80 ms (the
// square 0.5 s, 60 ms).
struct PhantomSpin {
    double x, y, M0, T1, T2;
};

inline std::vector<PhantomSpin> phantomSpins(double spacing = 1.5e-3)
{
    std::vector<PhantomSpin> spins;
    for (double x = -0.099; x < 0.1; x += spacing)
        for (double y = -0.099; y < 0.1; y += spacing) {
            const bool tall = x >= -0.06 && x < -0.03 && y >= -0.06 && y < 0.04;
            const bool foot = x >= -0.06 && x < 0.01 && y >= -0.06 && y < -0.03;
            const bool square = std::fabs(x - 0.045) < 0.015 && std::fabs(y - 0.025) < 0.015;
            if (square)
                spins.push_back({x, y, 2.0, 0.5, 0.06});
            else if (tall || foot)
                spins.push_back({x, y, 1.0, 1.0, 0.08});
        }
    return spins;
}

inline bloch::SpinArrays phantomArrays(const std::vector<PhantomSpin>& p)
{
    bloch::SpinArrays s;
    s.resize(p.size());
    for (bloch::Index i = 0; i < p.size(); ++i) {
        s.x[i] = p[i].x;
        s.y[i] = p[i].y;
        s.Mz[i] = s.M0[i] = p[i].M0;
        s.T1[i] = p[i].T1;
        s.T2[i] = p[i].T2;
    }
    return s;
}

// RecordEnsemble's signal through the pulse on `threads` threads, at the
// ADC samples.
inline std::vector<std::complex<double>> recordAtSamples(const PlayedPulse& p,
                                                         bloch::SpinArrays spins,
                                                         unsigned threads = 1)
{
    const bloch::Index N = p.size();
    const std::vector<double> B1(spins.n, 1.0), RS(spins.n, 1.0);
    bloch::SignalTrace s = bloch::zeroTrace(N);
    bloch::RunPlan plan;
    plan.threads = threads;
    bloch::runEnsemble(plan, N, spins, {s.re.data(), s.im.data(), N},
                       [&](const bloch::Chunk& c) {
                           bloch::recordEnsembleInto(c.re, c.im, p.steps, B1.data() + c.first,
                                                     RS.data() + c.first, c.spins);
                       });
    std::vector<std::complex<double>> at;
    for (double step : p.played.adc.step) {
        const auto k = static_cast<bloch::Index>(step) - 1;
        at.emplace_back(s.re[k], s.im[k]);
    }
    return at;
}

// The same with C receive coils of complex sensitivities that vary over the
// phantom (each spin's to coil c: a phase ramp across x and y and a weight
// falling off from the coil's side, nothing a recording could simplify), at
// the ADC samples, coil after coil per sample.
inline std::vector<double> coilSensitivities(const bloch::SpinArrays& spins, bloch::Index C,
                                             bool imaginary)
{
    std::vector<double> S(spins.n * C);
    for (bloch::Index i = 0; i < spins.n; ++i)
        for (bloch::Index c = 0; c < C; ++c) {
            const double angle = 2.0 * M_PI * double(c) / double(C);
            const double toward = spins.x[i] * std::cos(angle) + spins.y[i] * std::sin(angle);
            const double weight = 1.0 / (1.0 + 20.0 * (0.1 - toward) * (0.1 - toward));
            const double phase = 30.0 * toward + angle;
            S[i * C + c] = imaginary ? weight * std::sin(phase) : weight * std::cos(phase);
        }
    return S;
}

inline std::vector<std::complex<double>> recordCoilsAtSamples(const PlayedPulse& p,
                                                              bloch::SpinArrays spins,
                                                              bloch::Index C,
                                                              unsigned threads = 1)
{
    const bloch::Index N = p.size();
    const std::vector<double> B1(spins.n, 1.0);
    const std::vector<double> Sre = coilSensitivities(spins, C, false);
    const std::vector<double> Sim = coilSensitivities(spins, C, true);
    const bloch::ReceiveCoils S{C, Sre.data(), Sim.data()};
    std::vector<double> re(N * C, 0.0), im(N * C, 0.0);
    bloch::RunPlan plan;
    plan.threads = threads;
    bloch::runEnsemble(plan, N, spins, {re.data(), im.data(), N * C},
                       [&](const bloch::Chunk& c) {
                           bloch::recordEnsembleCoilsInto(c.re, c.im, p.steps,
                                                          B1.data() + c.first, S.from(c.first),
                                                          c.spins);
                       });
    std::vector<std::complex<double>> at;
    for (double step : p.played.adc.step) {
        const auto k = static_cast<bloch::Index>(step) - 1;
        for (bloch::Index c = 0; c < C; ++c)
            at.emplace_back(re[k * C + c], im[k * C + c]);
    }
    return at;
}
