// Sequences played into RecordEnsemble's kernel end to end: a multi-slice 2D
// EPI on its events records at its ADC samples what the default grid records
// there (every sample on a step's start), on a fraction of the steps; a point
// spin off centre reconstructs from adc.k, with exp(+2*pi*i*k.r), at its own
// position; and a spiral's samples between the microseconds are read at
// their own times on the events grid.

#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "../../bench/epi_sequence.h"
#include "../../bench/sequence_workload.h"
#include "../../bench/spiral_sequence.h"

namespace {

using Samples = std::vector<std::complex<double>>;
constexpr double kTwoPi = 6.283185307179586;

double largest(const Samples& s)
{
    double top = 0;
    for (const auto& v : s)
        top = std::fmax(top, std::abs(v));
    return top;
}

// A few spins of the phantom: 1 in 16, so the test stays quick.
bloch::SpinArrays fewSpins()
{
    const std::vector<PhantomSpin> all = phantomSpins(3e-3);
    std::vector<PhantomSpin> some;
    for (std::size_t i = 0; i < all.size(); i += 16)
        some.push_back(all[i]);
    return phantomArrays(some);
}

TEST(PulseqSimulation, EpiOnItsEventsRecordsTheDefaultGridsSignal)
{
    const std::string text = imagingEpi(3);
    const PlayedPulse fine(text, 1e-6), events(text, 0);
    ASSERT_EQ(fine.samples(), 3u * 64 * 64);
    EXPECT_LE(5 * events.size(), fine.size());
    const Samples a = recordAtSamples(fine, fewSpins()), b = recordAtSamples(events, fewSpins());
    // The RF cells are the same steps on both grids; between them the
    // merged steps differ by rounding alone.
    const double top = largest(a);
    ASSERT_GT(top, 0.1);
    for (std::size_t j = 0; j < a.size(); ++j)
        ASSERT_LE(std::abs(a[j] - b[j]), 1e-9 * top) << j;
}

TEST(PulseqSimulation, APointSpinReconstructsAtItsPositionFromK)
{
    // One slice; the spin 37 mm right and 52 mm below the centre, in the
    // slice. The image at r is sum_j data_j exp(+2 pi i k_j . r).
    const PlayedPulse p(imagingEpi(1), 0);
    bloch::SpinArrays spin = phantomArrays({{0.037, -0.052, 1.0, 1.0, 0.08}});
    const Samples data = recordAtSamples(p, spin);
    const std::vector<double>& k = p.played.adc.k;
    auto image = [&](double x, double y, double sign) {
        std::complex<double> v = 0;
        for (std::size_t j = 0; j < data.size(); ++j)
            v += data[j] * std::polar(1.0, sign * kTwoPi * (k[3 * j] * x + k[3 * j + 1] * y));
        return std::abs(v);
    };
    // Over a 64 x 64 grid of pixels 220/64 mm apart: the brightest pixel.
    for (const double sign : {1.0, -1.0}) {
        double best = -1, bx = 0, by = 0;
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; ++j) {
                const double x = (i - 32) * 0.22 / 64, y = (j - 32) * 0.22 / 64;
                const double v = image(x, y, sign);
                if (v > best) {
                    best = v;
                    bx = x;
                    by = y;
                }
            }
        const double pixel = 0.22 / 64;
        if (sign > 0) {
            EXPECT_LE(std::fabs(bx - 0.037), pixel) << bx;
            EXPECT_LE(std::fabs(by + 0.052), pixel) << by;
        } else {  // the other sign mirrors the image through the centre
            EXPECT_LE(std::fabs(bx + 0.037), pixel) << bx;
            EXPECT_LE(std::fabs(by - 0.052), pixel) << by;
        }
    }
}

TEST(PulseqSimulation, SpiralSamplesBetweenTheMicrosecondsAreReadOnTime)
{
    // Against equal steps of 0.1 us, on which every sample (0.7 us + 1.4 us
    // j after its event's start) starts a step. Without relaxation the RF
    // cells split into ten give the same rotation; what is left is rounding.
    const std::string text = spiralSequence();
    const PlayedPulse ref(text, 0.1e-6), coarse(text, 1e-6), events(text, 0);
    std::vector<PhantomSpin> spins = phantomSpins(6e-3);
    for (PhantomSpin& s : spins)
        s.T1 = s.T2 = INFINITY;
    const Samples r = recordAtSamples(ref, phantomArrays(spins));
    const Samples a = recordAtSamples(coarse, phantomArrays(spins));
    const Samples b = recordAtSamples(events, phantomArrays(spins));
    double errA = 0, errB = 0, norm = 0;
    for (std::size_t j = 0; j < r.size(); ++j) {
        errA += std::norm(a[j] - r[j]);
        errB += std::norm(b[j] - r[j]);
        norm += std::norm(r[j]);
    }
    EXPECT_GT(std::sqrt(errA / norm), 1e-3);  // the samples read early
    EXPECT_LT(std::sqrt(errB / norm), 1e-9);
    EXPECT_GT(coarse.played.offGrid, 0.5e-6);
    EXPECT_EQ(events.played.offGrid, 0.0);
}

}  // namespace
