#pragma once

// Small Pulseq files, one feature each, written out by hand for the reader's
// tests and as seeds of its fuzz test. Raster times everywhere: gradients
// 10 us, RF 1 us, ADC 100 ns, blocks 10 us.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace pulseq_files {

inline std::string header(int minor)
{
    return "# written by hand\n[VERSION]\nmajor 1\nminor " + std::to_string(minor) +
           "\nrevision 0\n\n"
           "[DEFINITIONS]\nAdcRasterTime 1e-07\nBlockDurationRaster 1e-05\n"
           "GradientRasterTime 1e-05\nRadiofrequencyRasterTime 1e-06\n"
           "FOV 0.256 0.256 0.005\nName test\n\n";
}

// One sample a line, exact to the last bit.
inline std::string samples(const std::vector<double>& v)
{
    std::string text;
    char line[40];
    for (double x : v) {
        std::snprintf(line, sizeof line, "%.17g\n", x);
        text += line;
    }
    return text;
}

inline std::string shape(int id, std::size_t n, const std::string& stored)
{
    return "shape_id " + std::to_string(id) + "\nnum_samples " + std::to_string(n) + "\n" +
           stored + "\n";
}

// A 2500 Hz hard pulse of 100 us (a 90 degree flip), magnitude 100 ones
// stored compressed, then a 50 us delay.
inline std::string hardPulse()
{
    return header(4) + "[BLOCKS]\n1 10 1 0 0 0 0 0\n2 5 0 0 0 0 0 0\n\n"
                       "[RF]\n1 2500 1 0 0 0 0 0\n\n"
                       "[SHAPES]\n" + shape(1, 100, "1\n0\n0\n97\n");
}

// The sinc of the sinc file: 40 samples, two zero crossings each side, and
// its phase shape, a ramp in units of 2 pi.
inline std::vector<double> sincMagnitude()
{
    std::vector<double> m(40);
    for (int j = 0; j < 40; ++j) {
        const double x = (j + 0.5 - 20) / 10.0;
        m[j] = std::sin(M_PI * x) / (M_PI * x);
    }
    return m;
}
inline std::vector<double> sincPhase()
{
    std::vector<double> p(40);
    for (int j = 0; j < 40; ++j)
        p[j] = j / 160.0;
    return p;
}

// 400 Hz sinc with phase shape, 2 kHz frequency offset and 0.3 rad phase
// offset, 20 us after its block's start (1.5 layout).
inline std::string sincPulse()
{
    return header(5) + "[BLOCKS]\n1 7 1 0 0 0 0 0\n\n"
                       "[RF]\n1 400 1 2 0 40 20 0 0 2000 0.3 e\n\n"
                       "[SHAPES]\n" + shape(1, 40, samples(sincMagnitude())) +
           shape(2, 40, samples(sincPhase()));
}

// Trapezoids: a delay block, then x: 1000 Hz/m rising 20 us, flat 40, falling
// 20, 10 us after the block's start; z: -500 Hz/m, 10/0/10, no delay.
inline std::string trapezoids()
{
    return header(4) + "[BLOCKS]\n1 3 0 0 0 0 0 0\n2 10 0 1 0 2 0 0\n\n"
                       "[TRAP]\n1 1000 20 40 20 10\n2 -500 10 0 10 0\n";
}

// An arbitrary z gradient of four samples on the 10 us raster, 2000 Hz/m,
// from 0 at its start to 500 Hz/m at its end (1.5 layout), after 10 us.
inline std::string arbitraryGradient()
{
    return header(5) + "[BLOCKS]\n1 5 0 0 0 1 0 0\n\n"
                       "[GRADIENTS]\n1 2000 0 500 1 0 10\n\n"
                       "[SHAPES]\n" + shape(1, 4, "0.25\n0.5\n1\n0.5\n");
}

// The same samples with 1.4 edges (none: the waveform holds at the edges).
inline std::string arbitraryGradient14()
{
    return header(4) + "[BLOCKS]\n1 5 0 0 0 1 0 0\n\n"
                       "[GRADIENTS]\n1 2000 1 0 10\n\n"
                       "[SHAPES]\n" + shape(1, 4, "0.25\n0.5\n1\n0.5\n");
}

// Oversampled: seven samples every 5 us, 1000 Hz/m, edges 0 and 0.
inline std::string oversampledGradient()
{
    return header(5) + "[BLOCKS]\n1 4 0 0 1 0 0 0\n\n"
                       "[GRADIENTS]\n1 1000 0 0 1 -1 0\n\n"
                       "[SHAPES]\n" + shape(1, 7, "0.5\n1\n1\n1\n1\n1\n0.5\n");
}

// An extended trapezoid: corners at 0, 20, 50, 70 us (time shape in 10 us
// units), 800 Hz/m; beside it on y the same as a [TRAP]; and an RF of two
// equal samples at times 0 and 100 us, 2500 Hz: a hard pulse.
inline std::string extendedTrapezoid()
{
    return header(5) + "[BLOCKS]\n1 10 1 1 2 0 0 0\n\n"
                       "[RF]\n1 2500 3 0 4 50 0 0 0 0 0 e\n\n"
                       "[GRADIENTS]\n1 800 0 0 1 2 0\n\n"
                       "[TRAP]\n2 800 20 30 20 0\n\n"
                       "[SHAPES]\n" + shape(1, 4, "0\n1\n1\n0\n") + shape(2, 4, "0\n2\n5\n7\n") +
           shape(3, 2, "1\n1\n") + shape(4, 2, "0\n100\n");
}

// ADC: 16 samples of 2 us, 20 us into the second block (after 100 us).
inline std::string adcEvents()
{
    return header(4) + "[BLOCKS]\n1 10 0 0 0 0 0 0\n2 6 0 0 0 0 1 0\n\n"
                       "[ADC]\n1 16 2000 20 150 0.5\n";
}

// ADC in 1.5: ppm offsets, a receiver offset and a phase shape.
inline std::string adcEvents15()
{
    return header(5) + "[BLOCKS]\n1 1 0 0 0 0 1 0\n\n"
                       "[ADC]\n1 4 2500 0 2 0.01 150 0.5 1\n\n"
                       "[SHAPES]\n" + shape(1, 4, "0\n0.125\n0.25\n0.375\n");
}

// An RF magnitude (a ramped plateau) stored compressed and uncompressed.
inline std::string rampedPulse(bool compressed)
{
    const std::string stored = compressed ? "0\n0.25\n0.25\n2\n0\n0\n1\n-0.25\n-0.25\n2\n"
                                          : "0\n0.25\n0.5\n0.75\n1\n1\n1\n1\n0.75\n0.5\n0.25\n0\n";
    return header(4) + "[BLOCKS]\n1 2 1 0 0 0 0 0\n\n[RF]\n1 1000 1 0 0 4 0 0\n\n"
                       "[SHAPES]\n" + shape(1, 12, stored);
}

// One sequence in the 1.4 and the 1.5 layout: an RF with offsets, an
// arbitrary gradient (1.5 edges equal to its end samples, as 1.4 holds
// them), a trapezoid and an ADC, with a label extension in 1.5.
inline std::string layout(int minor)
{
    const bool v15 = minor == 5;
    std::string text = header(minor) + "[BLOCKS]\n1 20 1 2 0 1 0 0\n2 30 0 0 0 0 1 " +
                       (v15 ? "1" : "0") + "\n\n";
    text += v15 ? "[RF]\n1 300 1 2 0 10 30 0 0 500 0.2 e\n\n"
                : "[RF]\n1 300 1 2 0 30 500 0.2\n\n";
    text += v15 ? "[GRADIENTS]\n2 1500 750 -300 3 0 0\n\n" : "[GRADIENTS]\n2 1500 3 0 0\n\n";
    text += "[TRAP]\n1 600 20 100 20 30\n\n";
    text += v15 ? "[ADC]\n1 32 5000 40 0 0 100 0.25 0\n\n" : "[ADC]\n1 32 5000 40 100 0.25\n\n";
    if (v15)
        text += "[EXTENSIONS]\n1 1 3 0\nextension LABELSET 1\n3 1 LIN\n\n";
    text += "[SHAPES]\n" + shape(1, 20, "0.5\n0\n0\n17\n") + shape(2, 20, "0.25\n0\n0\n17\n") +
            shape(3, 5, "0.5\n1\n0.2\n-0.4\n-0.2\n");
    return text;
}

inline std::vector<std::string> all()
{
    return {hardPulse(),         sincPulse(),         trapezoids(),
            arbitraryGradient(), arbitraryGradient14(), oversampledGradient(),
            extendedTrapezoid(), adcEvents(),         adcEvents15(),
            rampedPulse(true),   rampedPulse(false),  layout(4),
            layout(5)};
}

// Files of a few hundred bytes that ask for far more than a machine's memory:
// an RF raster of 1 ps over 2 ms (2e9 steps), a block of 67108864 raster
// units (6.7e8 steps of 1 us), an ADC of 268435455 samples over 26.8 s.
inline std::string picosecondRaster()
{
    std::string text = header(4) + "[BLOCKS]\n1 200 0 0 0 0 0 0\n";
    const std::string rf = "RadiofrequencyRasterTime 1e-06";
    return text.replace(text.find(rf), rf.size(), "RadiofrequencyRasterTime 1e-12");
}

inline std::string longBlock()
{
    return header(4) + "[BLOCKS]\n1 67108864 0 0 0 0 0 0\n";
}

inline std::string longAdc()
{
    return header(4) + "[BLOCKS]\n1 2684355 0 0 0 0 1 0\n\n[ADC]\n1 268435455 100 0 0 0\n";
}

}  // namespace pulseq_files
