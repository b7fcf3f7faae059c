#pragma once

// A generator of small Pulseq files that use the extensions (rotations,
// labels, RF shims, triggers, soft delays), in the 1.4 and the 1.5 layout.
// Each file is written from a design the test keeps (angles, loop counters,
// shim weights), so that what the reader must give can be worked out from
// the design alone; and each can be written without its extensions, the
// same blocks and events, to give the logical waveforms. Rasters: gradients
// 10 us, RF 1 us, ADC 100 ns, blocks 10 us.

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace pulseq_corpus {

inline std::string number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// An extension reference of a block: the table's name and the row's ID.
using ExtensionRef = std::pair<std::string, int>;

class SequenceWriter {
public:
    explicit SequenceWriter(int minor, std::string revision = "1")
        : minor_(minor), revision_(std::move(revision))
    {
    }

    void definition(const std::string& line) { definitions_ += line + "\n"; }

    // A hard RF pulse of `cells` raster cells at `amp` Hz (its magnitude
    // shape made once per length), `delay` us into its block.
    int hardRf(double amp, int cells, double delay = 0, double phase = 0, char use = 'e')
    {
        const int shape = constantShape(cells);
        const int id = ++rfCount_;
        rf_ += std::to_string(id) + " " + number(amp) + " " + std::to_string(shape) + " 0 0 ";
        if (minor_ == 5)
            rf_ += number(0.5 * cells) + " " + number(delay) + " 0 0 0 " + number(phase) + " " +
                   use + "\n";
        else
            rf_ += number(delay) + " 0 " + number(phase) + "\n";
        return id;
    }

    int trap(double amp, double rise, double flat, double fall, double delay = 0)
    {
        const int id = ++gradientCount_;
        trap_ += std::to_string(id) + " " + number(amp) + " " + number(rise) + " " + number(flat) +
                 " " + number(fall) + " " + number(delay) + "\n";
        return id;
    }

    // num samples of dwell ns, delay us.
    int adc(int num, double dwell, double delay)
    {
        const int id = ++adcCount_;
        adc_ += std::to_string(id) + " " + std::to_string(num) + " " + number(dwell) + " " +
                number(delay) + (minor_ == 5 ? " 0 0 0 0 0\n" : " 0 0\n");
        return id;
    }

    // A row of an extension's table: "id values...".
    int row(const std::string& table, const std::string& values)
    {
        for (auto& [name, rows] : tables_)
            if (name == table) {
                rows.push_back(values);
                return static_cast<int>(rows.size());
            }
        tables_.push_back({table, {values}});
        return 1;
    }

    // A block of `duration` block rasters; its extension list in the order
    // given.
    int block(int duration, int rf, int gx, int gy, int gz, int adc,
              const std::vector<ExtensionRef>& ext = {})
    {
        int head = 0;
        for (std::size_t j = ext.size(); j-- > 0;) {
            const int id = ++entryCount_;
            list_ += std::to_string(id) + " " + std::to_string(typeOf(ext[j].first)) + " " +
                     std::to_string(ext[j].second) + " " + std::to_string(head) + "\n";
            head = id;
        }
        blocks_.push_back({duration, rf, gx, gy, gz, adc, head});
        return static_cast<int>(blocks_.size());
    }

    // The file; without its extensions, the same blocks and events alone.
    std::string text(bool extensions = true) const
    {
        std::string t = "[VERSION]\nmajor 1\nminor " + std::to_string(minor_) + "\nrevision " +
                        revision_ + "\n\n[DEFINITIONS]\nAdcRasterTime 1e-07\n"
                        "BlockDurationRaster 1e-05\nGradientRasterTime 1e-05\n"
                        "RadiofrequencyRasterTime 1e-06\n" +
                        (extensions ? definitions_ : std::string()) + "\n[BLOCKS]\n";
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            const Block& k = blocks_[b];
            t += std::to_string(b + 1) + " " + std::to_string(k.duration) + " " +
                 std::to_string(k.rf) + " " + std::to_string(k.gx) + " " + std::to_string(k.gy) +
                 " " + std::to_string(k.gz) + " " + std::to_string(k.adc) + " " +
                 std::to_string(extensions ? k.head : 0) + "\n";
        }
        auto section = [&t](const char* name, const std::string& rows) {
            if (!rows.empty())
                t += std::string("\n[") + name + "]\n" + rows;
        };
        section("RF", rf_);
        section("TRAP", trap_);
        section("ADC", adc_);
        if (extensions && !list_.empty()) {
            t += "\n[EXTENSIONS]\n" + list_;
            for (std::size_t j = 0; j < tables_.size(); ++j) {
                t += "extension " + tables_[j].first + " " + std::to_string(j + 1) + "\n";
                for (std::size_t r = 0; r < tables_[j].second.size(); ++r)
                    t += std::to_string(r + 1) + " " + tables_[j].second[r] + "\n";
            }
        }
        section("SHAPES", shapes_);
        return t;
    }

private:
    struct Block {
        int duration, rf, gx, gy, gz, adc, head;
    };

    int typeOf(const std::string& table)
    {
        for (std::size_t j = 0; j < tables_.size(); ++j)
            if (tables_[j].first == table)
                return static_cast<int>(j + 1);
        tables_.push_back({table, {}});
        return static_cast<int>(tables_.size());
    }

    int constantShape(int n)
    {
        for (const auto& [length, id] : constants_)
            if (length == n)
                return id;
        const int id = ++shapeCount_;
        constants_.push_back({n, id});
        // Stored compressed: 1, then n - 1 zero differences.
        shapes_ += "shape_id " + std::to_string(id) + "\nnum_samples " + std::to_string(n) +
                   "\n1\n0\n0\n" + std::to_string(n - 3) + "\n\n";
        return id;
    }

    int minor_;
    std::string revision_, definitions_;
    std::string rf_, trap_, adc_, shapes_, list_;
    int rfCount_ = 0, gradientCount_ = 0, adcCount_ = 0, shapeCount_ = 0, entryCount_ = 0;
    std::vector<Block> blocks_;
    std::vector<std::pair<std::string, std::vector<std::string>>> tables_;
    std::vector<std::pair<int, int>> constants_;
};

// A quaternion's row: q = [cos(phi/2), sin(phi/2)*axis], axis of unit length.
inline std::string quaternion(double phi, const double axis[3])
{
    const double s = std::sin(0.5 * phi);
    return number(std::cos(0.5 * phi)) + " " + number(s * axis[0]) + " " + number(s * axis[1]) +
           " " + number(s * axis[2]);
}

// A radial readout: per spoke an excitation (100 us) and a readout block
// turned by phi_s = s*pi/spokes about z (logical gx only: 2000 Hz/m over
// 20/200/20 us, 32 samples of 5 us from 20 us); then one block of gx, gy,
// gz at once and the same samples, turned by `tiltAngle` about `tiltAxis`.
struct Radial {
    int spokes = 5;
    double tiltAngle = 2.1;
    double tiltAxis[3] = {0.3 / 0.9899494936611666, -0.5 / 0.9899494936611666,
                          0.8 / 0.9899494936611666};
    double angle(int s) const { return s * 3.141592653589793 / spokes; }
};

inline std::string radial(const Radial& d, bool extensions = true, int minor = 5)
{
    SequenceWriter w(minor);
    const int rf = w.hardRf(250, 100);
    const int gx = w.trap(2000, 20, 200, 20);
    const int adc = w.adc(32, 5000, 20);
    const double z[3] = {0, 0, 1};
    for (int s = 0; s < d.spokes; ++s) {
        w.block(10, rf, 0, 0, 0, 0);
        w.block(24, 0, gx, 0, 0, adc, {{"ROTATIONS", w.row("ROTATIONS", quaternion(d.angle(s), z))}});
    }
    const int gy = w.trap(-700, 30, 100, 30, 20), gz = w.trap(400, 10, 50, 10, 40);
    w.block(26, 0, gx, gy, gz, adc,
            {{"ROTATIONS", w.row("ROTATIONS", quaternion(d.tiltAngle, d.tiltAxis))}});
    return w.text(extensions);
}

// An EPI with navigators, reversed lines and slices, labelled: per slice an
// excitation that sets SLC, NAV 1, REV 0; `navigators` readouts (REV set
// on the odd ones); a block without events that sets NAV 0; `lines`
// readouts, gx alternating, each with REV set to its parity and (from the
// second on) LIN incremented in its own block, the first setting LIN 0;
// gy blips between lines. Readouts: 1000 Hz/m, 10/100/10 us, 8 samples of
// 10 us from 20 us.
struct Epi {
    int slices = 3, navigators = 3, lines = 5, samples = 8;
};

inline std::string epi(const Epi& d, int minor, bool extensions = true)
{
    SequenceWriter w(minor);
    const int rf = w.hardRf(250, 100);
    const int plus = w.trap(1000, 10, 100, 10), minus = w.trap(-1000, 10, 100, 10);
    const int blip = w.trap(300, 10, 0, 10);
    const int adc = w.adc(d.samples, 10000, 20);
    auto set = [&](const std::string& label, int value) {
        return ExtensionRef{"LABELSET", w.row("LABELSET", std::to_string(value) + " " + label)};
    };
    const ExtensionRef linInc{"LABELINC", w.row("LABELINC", "1 LIN")};
    for (int s = 0; s < d.slices; ++s) {
        w.block(10, rf, 0, 0, 0, 0, {set("SLC", s), set("NAV", 1), set("REV", 0)});
        for (int n = 0; n < d.navigators; ++n)
            w.block(12, 0, n % 2 ? minus : plus, 0, 0, adc, {set("REV", n % 2)});
        w.block(1, 0, 0, 0, 0, 0, {set("NAV", 0)});
        for (int l = 0; l < d.lines; ++l) {
            if (l > 0)
                w.block(2, 0, 0, blip, 0, 0);
            w.block(12, 0, l % 2 ? minus : plus, 0, 0, adc,
                    {set("REV", l % 2), l == 0 ? set("LIN", 0) : linInc});
        }
    }
    return w.text(extensions);
}

// Two transmit channels: an RF with shim 1, a delay, the same RF without a
// shim, then with shim 2, under a z trapezoid throughout the first.
struct Shims {
    double mag[2][2] = {{1.0, 0.6}, {0.3, 0.8}};
    double phase[2][2] = {{0.0, 1.1}, {-2.0, 0.4}};
    double amp = 500;  // Hz, 100 us cells
};

inline std::string shims(const Shims& d, bool extensions = true, int minor = 5)
{
    SequenceWriter w(minor);
    const int rf = w.hardRf(d.amp, 100, 0, 0.25);
    const int gz = w.trap(800, 20, 60, 20);
    auto shim = [&](int j) {
        return ExtensionRef{"RF_SHIMS", w.row("RF_SHIMS", "2 " + number(d.mag[j][0]) + " " +
                                                              number(d.phase[j][0]) + " " +
                                                              number(d.mag[j][1]) + " " +
                                                              number(d.phase[j][1]))};
    };
    w.block(10, rf, 0, 0, gz, 0, {shim(0)});
    w.block(5, 0, 0, 0, 0, 0);
    w.block(10, rf, 0, 0, 0, 0);
    w.block(10, rf, 0, 0, 0, 0, {shim(1)});
    return w.text(extensions);
}

// Triggers and soft delays around an FID: an RF with an output trigger, a
// soft delay (TE), the ADC, a soft delay (TR) with an input trigger.
inline std::string timing(int minor, bool extensions = true)
{
    SequenceWriter w(minor);
    w.definition("RequiredExtensions TRIGGERS DELAYS");
    const int rf = w.hardRf(250, 100);
    const int adc = w.adc(16, 4000, 0);
    w.block(10, rf, 0, 0, 0, 0, {{"TRIGGERS", w.row("TRIGGERS", "2 3 10 20")}});
    w.block(30, 0, 0, 0, 0, 0, {{"DELAYS", w.row("DELAYS", "1 0 1 TE")}});
    w.block(7, 0, 0, 0, 0, adc);
    w.block(50, 0, 0, 0, 0, 0,
            {{"DELAYS", w.row("DELAYS", "2 -300 0.5 TR")}, {"TRIGGERS", w.row("TRIGGERS", "1 2 0 100")}});
    return w.text(extensions);
}

}  // namespace pulseq_corpus
