// The Pulseq reader's grids of steps and what it hands a reconstruction: the
// events grid's edges (RF cells, ADC samples, the ends), the exact mean of
// each gradient over any step (against a fine grid whose steps hold no
// corner, where the value at a step's centre is its mean), a time-shaped RF
// interpolated in its complex value (a sinc whose lobe signs sit in its
// phase), and the k-space position of every sample against trapezoid areas
// worked out by hand.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pulseq_files.h"
#include "sequence/event_waveforms.h"
#include "sequence/sequence_play.h"

namespace {

using namespace bloch::pulseq;
namespace files = pulseq_files;

constexpr double us = 1e-6;
constexpr double kPi = 3.141592653589793;

PlayOptions options(const SequenceFile& file, double dt, bool events = false)
{
    PlayOptions o;
    o.dt = dt;
    o.events = events;
    o.count = file.blocks.size();
    return o;
}

PlayedSequence play(const std::string& text, double dt, bool events = false)
{
    const SequenceFile file = parseSequence(text, "test.seq");
    return playSequence(file, options(file, dt, events));
}

// The edges of a played grid, s.
std::vector<double> edges(const SequenceFile& file, const PlayOptions& o)
{
    const StepGrid g = stepGrid(file, o);
    std::vector<double> e;
    for (bloch::Index k = 0; k <= g.size(); ++k)
        e.push_back(g.start(k));
    return e;
}

TEST(PulseqEvents, EdgesAreRfCellsAdcSamplesAndTheEnds)
{
    // layout(5): an RF of 20 samples 30 us into block 1, a trapezoid and an
    // arbitrary gradient; 32 ADC samples of 5 us, 40 us into block 2 (at 200
    // us); 500 us in all. The gradients add no edge.
    const std::string text = files::layout(5);
    const SequenceFile file = parseSequence(text, "test.seq");
    const std::vector<double> e = edges(file, options(file, 0, true));
    std::vector<double> expected{0};
    for (int j = 0; j <= 20; ++j)
        expected.push_back((30 + j) * us);
    for (int j = 0; j < 32; ++j)
        expected.push_back((240 + 2.5 + 5 * j) * us);
    expected.push_back(500 * us);
    ASSERT_EQ(e.size(), expected.size());
    for (std::size_t k = 0; k < e.size(); ++k)
        EXPECT_NEAR(e[k], expected[k], 1e-15) << k;

    const PlayedSequence p = play(text, 0, true);
    ASSERT_EQ(p.steps.size(), e.size() - 1);
    EXPECT_EQ(p.dt, 0.0);
    EXPECT_NEAR(p.tp, 500 * us, 1e-18);
    // Equal gaps are equal lengths to the bit: the dwell steps are one value.
    for (std::size_t k = 23; k + 1 < p.steps.size(); ++k)
        EXPECT_EQ(p.steps[k], p.steps[22]) << k;
    // Each sample starts its step, where a recorder takes the signal.
    for (std::size_t j = 0; j < p.adc.t.size(); ++j)
        EXPECT_NEAR(e[static_cast<std::size_t>(p.adc.step[j]) - 1], p.adc.t[j], 1e-15) << j;
    EXPECT_EQ(p.offGrid, 0.0);
    // The RF cells play the samples of the default grid.
    const PlayedSequence fine = play(text, 1 * us);
    for (int j = 0; j < 20; ++j) {
        EXPECT_EQ(p.RFamp[1 + j], fine.RFamp[30 + j]) << j;
        EXPECT_EQ(p.RFphase[1 + j], fine.RFphase[30 + j]) << j;
    }
}

// Every step's mean times its length equals the integral over the step of
// the reference grid's steps (0.5 us: every corner and sample time of these
// files on its edges, so each of its steps is exact at its centre).
TEST(PulseqEvents, EveryStepCarriesTheExactMeanOfEachGradient)
{
    const std::string texts[] = {files::trapezoids(),          files::arbitraryGradient(),
                                 files::arbitraryGradient14(), files::oversampledGradient(),
                                 files::extendedTrapezoid(),   files::layout(4),
                                 files::layout(5)};
    const double h = 0.5 * us;
    for (const std::string& text : texts) {
        const SequenceFile file = parseSequence(text, "test.seq");
        const PlayedSequence ref = playSequence(file, options(file, h));
        for (const double dt : {0.0, 3 * us, 7.5 * us, 2.5 * us}) {
            const PlayOptions o = options(file, dt, dt == 0);
            const PlayedSequence p = playSequence(file, o);
            const std::vector<double> e = edges(file, o);
            for (std::size_t k = 0; k + 1 < e.size(); ++k) {
                const std::size_t f0 = std::lround(e[k] / h);
                const std::size_t f1 = std::min(std::lround(e[k + 1] / h), long(ref.Gx.size()));
                const std::vector<double>* rows[3][2] = {
                    {&p.Gx, &ref.Gx}, {&p.Gy, &ref.Gy}, {&p.Gz, &ref.Gz}};
                for (auto& [row, fine] : rows) {
                    double area = 0;
                    for (std::size_t f = f0; f < f1; ++f)
                        area += (*fine)[f] * h;
                    // 1e-9 Hz/m * s: rounding of a few hundred terms of 1e-3.
                    EXPECT_NEAR((*row)[k] * (e[k + 1] - e[k]), area, 1e-12)
                        << "dt " << dt << " step " << k;
                }
            }
        }
    }
}

TEST(PulseqEvents, OnTheDefaultGridTheSamplesStayTheValuesAtTheCentres)
{
    // Corners on step edges: the mean is the waveform at the step's centre,
    // bit for bit, as the grid played before it carried means.
    for (const std::string& text : {files::trapezoids(), files::arbitraryGradient()}) {
        const SequenceFile file = parseSequence(text, "test.seq");
        const PlayedSequence p = playSequence(file, options(file, 1 * us));
        const Block& b = file.blocks.back();
        const GradientEvent& g = file.gradients.at(b.gz);
        const GradientWaveform w(file, g);
        const double start = p.blockStart.back() + g.delay * us;
        for (std::size_t k = 0; k < p.Gz.size(); ++k)
            EXPECT_EQ(p.Gz[k], (k + 0.5) * us >= p.blockStart.back() ? w.at((k + 0.5) * us - start) : 0.0) << k;
    }
}

// The running integral that k follows through a readout gives each area
// bit for bit as the integral from the same start does, for times that grow
// across corners and within a segment, that fall back, or lie outside.
TEST(PulseqEvents, RunningIntegralIsTheIntegralToTheBit)
{
    for (const std::string& text : {files::trapezoids(), files::arbitraryGradient()}) {
        const SequenceFile file = parseSequence(text, "test.seq");
        const GradientWaveform w(file, file.gradients.at(file.blocks.back().gz));
        const double T = w.duration();
        for (const double tau0 : {-0.1 * T, 0.0, 0.137 * T, 0.5 * T, 1.2 * T}) {
            GradientWaveform::Running run(w, tau0);
            std::vector<double> times;
            for (int j = -3; j <= 130; ++j)
                times.push_back(j * T / 117.0);
            times.insert(times.end(), {0.3 * T, 0.3 * T, 0.31 * T, 2 * T, 0.05 * T, T});
            for (const double tau1 : times)
                EXPECT_EQ(run.to(tau1), w.integral(tau0, tau1)) << tau0 << " to " << tau1;
        }
    }
}

// A sinc of 41 time points 2 us apart whose lobes carry their sign in the
// phase shape (0 or 1/2), against the same sinc signed in its magnitude:
// linear in the complex value, the two play alike and stay real. (Linear in
// magnitude and phase apart, a step between lobes would take phase 1/4.)
TEST(PulseqEvents, TimeShapedRfRunsLinearlyInItsComplexValue)
{
    std::vector<double> mag, sign, signedMag, times;
    for (int j = 0; j <= 40; ++j) {
        const double x = (2.0 * j - 40.3) / 12.0;
        const double s = std::sin(kPi * x) / (kPi * x);
        signedMag.push_back(s);
        mag.push_back(std::fabs(s));
        sign.push_back(s < 0 ? 0.5 : 0.0);
        times.push_back(2.0 * j);
    }
    auto file = [&](bool inPhase) {
        return files::header(5) + "[BLOCKS]\n1 9 1 0 0 0 0 0\n\n[RF]\n" +
               (inPhase ? "1 600 1 2 3 40 5 0 0 0 0 e\n\n" : "1 600 4 0 3 40 5 0 0 0 0 e\n\n") +
               "[SHAPES]\n" + files::shape(1, 41, files::samples(mag)) +
               files::shape(2, 41, files::samples(sign)) + files::shape(3, 41, files::samples(times)) +
               files::shape(4, 41, files::samples(signedMag));
    };
    const PlayedSequence a = play(file(true), 1 * us), b = play(file(false), 1 * us);
    ASSERT_EQ(a.RFamp.size(), 90u);
    double peak = 0;
    for (std::size_t k = 0; k < 90; ++k) {
        const double re = a.RFamp[k] * std::cos(a.RFphase[k]);
        EXPECT_NEAR(re, b.RFamp[k] * std::cos(b.RFphase[k]), 1e-12) << k;
        EXPECT_NEAR(a.RFamp[k] * std::sin(a.RFphase[k]), 0.0, 1e-12) << k;
        peak = std::fmax(peak, std::fabs(re));
    }
    EXPECT_NEAR(peak, 600 * 0.99, 6);  // the main lobe, sampled near its top
}

// A trapezoid's integral from its start to t (us), amp * us.
double trapArea(double amp, double rise, double flat, double fall, double t)
{
    const double ramp = [&] {
        if (t <= 0)
            return 0.0;
        if (t < rise)
            return 0.5 * t * t / rise;
        if (t < rise + flat)
            return 0.5 * rise + (t - rise);
        const double u = std::fmin(t - rise - flat, fall);
        return 0.5 * rise + flat + u - 0.5 * u * u / fall;
    }();
    return amp * ramp * us;
}

// An excitation with its slice gradient, a readout along x, a refocusing
// pulse, a readout along y: k from the excitation's centre, negated at the
// refocusing pulse's centre. The use letters, or in their place ('u') the
// flip-angle rule, say which pulse is which; an inversion ('i') leaves k.
std::string spinEcho(char first, char second)
{
    return files::header(5) +
           "[BLOCKS]\n1 12 1 0 0 3 0 0\n2 10 0 1 0 0 1 0\n3 20 2 0 0 0 0 0\n4 10 0 0 2 0 1 0\n\n"
           "[RF]\n1 2500 1 0 0 50 10 0 0 0 0 " + std::string(1, first) + "\n" +
           "2 5000 1 0 0 50 50 0 0 0 0 " + std::string(1, second) + "\n\n" +
           "[TRAP]\n1 2000 10 80 10 0\n2 500 10 80 10 0\n3 1000 10 100 10 0\n\n"
           "[ADC]\n1 10 10000 0 0 0 0 0 0\n\n"
           "[SHAPES]\n" + files::shape(1, 100, "1\n0\n0\n97\n");
}

TEST(PulseqEvents, KIsTheGradientAreaFromTheExcitationNegatedAtRefocusing)
{
    // After the excitation's centre (60 us) the slice gradient keeps 50 us
    // of plateau and its fall.
    const double kz = trapArea(1000, 10, 100, 10, 120) - trapArea(1000, 10, 100, 10, 60);
    const double kxEnd = trapArea(2000, 10, 80, 10, 100);
    struct Case {
        char first, second;
        bool refocused;
    };
    const Case cases[] = {{'e', 'r', true}, {'u', 'u', true}, {'e', 'i', false}};
    for (const Case& c : cases) {
        for (const bool events : {false, true}) {
            const PlayedSequence p = play(spinEcho(c.first, c.second), 1 * us, events);
            ASSERT_EQ(p.adc.k.size(), 60u);
            const double sign = c.refocused ? -1 : 1;
            for (int j = 0; j < 20; ++j) {
                const double t = 5 + 10 * (j % 10);  // us into the block
                const double kx = j < 10 ? trapArea(2000, 10, 80, 10, t) : sign * kxEnd;
                const double ky = j < 10 ? 0 : trapArea(500, 10, 80, 10, t);
                EXPECT_NEAR(p.adc.k[3 * j], kx, 1e-12) << c.first << c.second << " " << j;
                EXPECT_NEAR(p.adc.k[3 * j + 1], ky, 1e-12) << j;
                EXPECT_NEAR(p.adc.k[3 * j + 2], j < 10 ? kz : sign * kz, 1e-12) << j;
            }
        }
    }
}

TEST(PulseqEvents, SamplesOffTheirStepsStartAreMeasured)
{
    // 5 us dwell from 40 us: samples at 2.5 us + 5 j, half a step into
    // their 1 us steps; on 0.5 us steps on their starts.
    EXPECT_NEAR(play(files::layout(5), 1 * us).offGrid, 0.5 * us, 1e-15);
    EXPECT_EQ(play(files::layout(5), 0.5 * us).offGrid, 0.0);
    EXPECT_NEAR(play(files::layout(5), 2 * us).offGrid, 1.5 * us, 1e-15);
}

}  // namespace
