#pragma once

// An EPI-like Pulseq file of about 150 kB, as a design tool writes one: a
// slice-selective sinc excitation, then readout lines of alternating
// trapezoids with 128 ADC samples each, joined by phase-encoding blips,
// repeated slice after slice: several thousand blocks.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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

// A multi-slice 2D EPI as a design tool writes one (Pulseq 1.5): per slice a
// 3 ms sinc excitation (time-bandwidth 4, its lobe signs in the phase shape)
// under a slice gradient of 5 mm, the slice rephaser with the read and phase
// prephasers, a wait to an echo time of 30 ms, 64 readout lines of 64
// samples (4 us dwell, FOV 220 mm) on alternating trapezoids joined by
// phase blips, a spoiler, and a wait to 50 ms per slice. Slices 6 mm apart,
// the middle one at z = 0; every ADC sample on a whole microsecond.
inline std::string imagingEpi(int slices = 3)
{
    const double fov = 0.22, dk = 1 / fov, dwell = 4e-6, gro = dk / dwell;  // 1/m, Hz/m
    const double rfDuration = 3e-3, tbw = 4, thickness = 5e-3;
    const double gss = tbw / rfDuration / thickness;  // Hz/m
    const int n = 3000;
    std::vector<double> mag(n), sign(n);
    double area = 0;
    for (int j = 0; j < n; ++j) {
        const double t = (j + 0.5) / n - 0.5, x = tbw * t;
        const double s = (0.5 + 0.5 * std::cos(2 * M_PI * t)) *
                         (x == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x));
        mag[j] = std::fabs(s);
        sign[j] = s < 0 ? 0.5 : 0.0;
        area += s * 1e-6;
    }
    const double amp = 0.25 / area;  // 90 degrees: a quarter turn
    char line[400];
    std::string text = "# 2D EPI\n[VERSION]\nmajor 1\nminor 5\nrevision 0\n\n"
                       "[DEFINITIONS]\nAdcRasterTime 1e-07\nBlockDurationRaster 1e-05\n"
                       "GradientRasterTime 1e-05\nRadiofrequencyRasterTime 1e-06\n"
                       "FOV 0.22 0.22 0.005\nName epi\n\n[RF]\n";
    for (int s = 0; s < slices; ++s) {
        const double z = (s - (slices - 1) / 2.0) * 6e-3;  // the slice at +freq/G
        std::snprintf(line, sizeof line, "%d %.9g 1 2 0 1500 100 0 0 %.9g 0 e\n", s + 1, amp,
                      gss * z);
        text += line;
    }
    // Trapezoids: slice select; rephaser and prephasers (400 us of area
    // each); readout lines +/-; blip; spoiler.
    const double pre = 400e-6;
    std::snprintf(line, sizeof line,
                  "\n[TRAP]\n1 %.9g 100 3000 100 0\n2 %.9g 100 300 100 0\n3 %.9g 100 300 100 0\n"
                  "4 %.9g 100 300 100 0\n5 %.9g 120 260 120 0\n6 %.9g 120 260 120 0\n",
                  gss, -gss * 1550e-6 / pre, -gro * 190e-6 / pre, -32 * dk / pre, gro, -gro);
    text += line;
    std::snprintf(line, sizeof line, "7 %.9g 20 0 20 0\n8 500000 100 800 100 0\n\n", dk / 20e-6);
    text += line;
    text += "[ADC]\n1 64 4000 122 0 0 0 0 0\n\n[BLOCKS]\n";
    int id = 1;
    auto block = [&](int duration, int rf, int gx, int gy, int gz, int adc) {
        std::snprintf(line, sizeof line, "%d %d %d %d %d %d %d 0\n", id++, duration, rf, gx, gy,
                      gz, adc);
        text += line;
    };
    for (int s = 0; s < slices; ++s) {
        block(320, s + 1, 0, 0, 1, 0);
        block(50, 0, 3, 4, 2, 0);
        block(1037, 0, 0, 0, 0, 0);  // to the echo time
        for (int l = 0; l < 64; ++l) {
            block(50, 0, l % 2 ? 6 : 5, 0, 0, 1);
            if (l < 63)
                block(4, 0, 0, 7, 0, 0);
        }
        block(100, 0, 0, 0, 8, 0);
        block(41, 0, 0, 0, 0, 0);  // to 50 ms
    }
    text += "\n[SHAPES]\nshape_id 1\nnum_samples 3000\n";
    for (double m : mag) {
        std::snprintf(line, sizeof line, "%.9g\n", m);
        text += line;
    }
    text += "\nshape_id 2\nnum_samples 3000\n";
    for (double p : sign)
        text += p ? "0.5\n" : "0\n";
    return text + "\n";
}
