#pragma once

// A 2D spiral as a design tool writes one (Pulseq 1.5): a 1 ms hard
// excitation, then an Archimedean spiral out to k = 32/FOV (FOV 220 mm, 16
// turns in 16 ms) as arbitrary gradients on the 10 us raster, read by 11428
// ADC samples 1.4 us apart, which fall between the microseconds.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

inline std::string spiralSequence()
{
    const double kmax = 32 / 0.22, T = 16e-3, turns = 16, cell = 10e-6;
    const int n = static_cast<int>(std::lround(T / cell));
    // k(t) = kmax (t/T) exp(2 pi i turns t/T); G = dk/dt at the cell centres.
    std::vector<double> gx(n), gy(n);
    double top = 0;
    for (int j = 0; j < n; ++j) {
        const double t = (j + 0.5) * cell, u = t / T, w = 2 * M_PI * turns / T;
        gx[j] = kmax / T * (std::cos(w * t) - 2 * M_PI * turns * u * std::sin(w * t));
        gy[j] = kmax / T * (std::sin(w * t) + 2 * M_PI * turns * u * std::cos(w * t));
        top = std::fmax(top, std::fmax(std::fabs(gx[j]), std::fabs(gy[j])));
    }
    char line[200];
    std::string text = "# 2D spiral\n[VERSION]\nmajor 1\nminor 5\nrevision 0\n\n"
                       "[DEFINITIONS]\nAdcRasterTime 1e-07\nBlockDurationRaster 1e-05\n"
                       "GradientRasterTime 1e-05\nRadiofrequencyRasterTime 1e-06\n"
                       "FOV 0.22 0.22 0.005\nName spiral\n\n"
                       "[BLOCKS]\n1 110 1 0 0 0 0 0\n2 1620 0 1 2 0 1 0\n3 500 0 0 0 0 0 0\n\n"
                       "[RF]\n1 250 3 0 0 500 100 0 0 0 0 e\n\n[GRADIENTS]\n";
    // Starts from 0; ends wherever the spiral ends (a ramp down follows in
    // real files, left out: the ADC is over by then).
    std::snprintf(line, sizeof line, "1 %.9g 0 %.9g 1 0 100\n2 %.9g 0 %.9g 2 0 100\n\n", top,
                  gx[n - 1], top, gy[n - 1]);
    text += line;
    text += "[ADC]\n1 11428 1400 100 0 0 0 0 0\n\n[SHAPES]\n";
    for (int a = 0; a < 2; ++a) {
        std::snprintf(line, sizeof line, "shape_id %d\nnum_samples %d\n", a + 1, n);
        text += line;
        for (double g : a ? gy : gx) {
            std::snprintf(line, sizeof line, "%.12g\n", g / top);
            text += line;
        }
        text += "\n";
    }
    return text + "shape_id 3\nnum_samples 1000\n1\n0\n0\n997\n\n";
}
