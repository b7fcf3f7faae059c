#pragma once

// An EPI-like Pulseq file of about 150 kB, as a design tool writes one: a
// slice-selective sinc excitation, then readout lines of alternating
// trapezoids with 128 ADC samples each, joined by phase-encoding blips,
// repeated slice after slice: several thousand blocks.

#include <cmath>
#include <cstdio>
#include <string>

inline std::string epiSequence(std::size_t bytes = 150000)
{
    std::string text =
        "# EPI readout\n[VERSION]\nmajor 1\nminor 5\nrevision 0\n\n"
        "[DEFINITIONS]\nAdcRasterTime 1e-07\nBlockDurationRaster 1e-05\n"
        "GradientRasterTime 1e-05\nRadiofrequencyRasterTime 1e-06\nFOV 0.256 0.256 0.003\n"
        "Name epi\n\n"
        "[RF]\n1 520.5 1 0 0 1000 100 0 0 0 0 e\n\n"
        "[TRAP]\n1 400000 100 2000 100 0\n2 -400000 100 950 100 0\n"
        "3 250000 40 320 40 0\n4 -250000 40 320 40 0\n5 8000 10 0 10 0\n6 -1000000 100 100 100 0\n\n"
        "[ADC]\n1 128 2500 40 0 0 0 0 0\n\n";
    std::string blocks = "[BLOCKS]\n";
    char line[96];
    int id = 1;
    auto block = [&](int duration, int rf, int gx, int gy, int gz, int adc) {
        std::snprintf(line, sizeof line, "%d %d %d %d %d %d %d 0\n", id++, duration, rf, gx, gy,
                      gz, adc);
        blocks += line;
    };
    // Excitation and refocusing, then readout lines until the file is full.
    const std::size_t shapeBytes = 1000 * 12;
    while (text.size() + blocks.size() + shapeBytes < bytes) {
        block(220, 1, 0, 0, 1, 0);
        block(115, 0, 0, 0, 2, 0);
        for (int l = 0; l < 64 && text.size() + blocks.size() + shapeBytes < bytes; ++l) {
            block(40, 0, l % 2 ? 4 : 3, 0, 0, 1);
            block(2, 0, 0, 5, 0, 0);
        }
        block(30, 0, 0, 0, 6, 0);  // spoiler
    }
    text += blocks + "\n[SHAPES]\nshape_id 1\nnum_samples 1000\n";
    for (int j = 0; j < 1000; ++j) {
        const double t = (j + 0.5) / 1000.0 - 0.5, x = 4 * t;
        const double s = (0.5 + 0.5 * std::cos(2 * M_PI * t)) * std::sin(M_PI * x) / (M_PI * x);
        std::snprintf(line, sizeof line, "%.9g\n", std::fabs(s));
        text += line;
    }
    return text + "\n";
}
