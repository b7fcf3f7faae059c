#include "sequence_play.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "../core/constants.h"
#include "event_waveforms.h"
#include "sequence_error.h"

namespace bloch::pulseq {

namespace {

// A step whose start lies within this fraction of a step before an ADC
// sample holds it: sample times on step edges survive rounding.
constexpr double kEdgeSlack = 1e-6;

class Player {
public:
    Player(const SequenceFile& file, const PlayOptions& o, const PulseRows& rows)
        : file_(file), o_(o), rows_(rows), pacer_(o.stop)
    {
    }
    PlayedTiming run();

private:
    // The first step whose centre lies at or after t (s from the start).
    Index boundary(double t) const;
    double ppm(double value) const { return std::isnan(o_.frequencyMHz) ? 0.0 : value * o_.frequencyMHz; }
    void playRf(const RfEvent& rf, Id block, double start, Index k0, Index k1);
    void playGradient(const GradientEvent& g, double start, Index k0, Index k1, double* axis);
    void playAdc(const AdcEvent& a, Id block, double start);
    void reserveAdc();
    // Calls run(a, b) for steps [k0, k1) in runs, counting each to the pacer.
    template <class Run>
    void inRuns(Index k0, Index k1, Run run);
    void off(double* row, Index k0, Index k1)
    {
        inRuns(k0, k1, [row](Index a, Index b) { std::fill(row + a, row + b, 0.0); });
    }
    // Amplitudes, shapes and offsets that are each finite may still combine
    // beyond the range of doubles (1e300 Hz times a sample of 10).
    [[noreturn]] void outOfRange(const char* table, long line) const
    {
        fail("badValue", file_.name, line, "[%s] the event's values give a field beyond the range "
             "of numbers", table);
    }

    const SequenceFile& file_;
    const PlayOptions& o_;
    PulseRows rows_;
    PlayedTiming out_;
    Index N_ = 0;
    StopPacer pacer_;
};

template <class Run>
void Player::inRuns(Index k0, Index k1, Run run)
{
    const Index K = static_cast<Index>(kWorkPerCheck);
    for (Index a = k0; a < k1; a += K) {
        const Index b = k1 - a < K ? k1 : a + K;
        run(a, b);
        pacer_.done(static_cast<double>(b - a));
    }
}

Index Player::boundary(double t) const
{
    const double k = std::ceil(t / o_.dt - 0.5);
    if (!(k > 0))
        return 0;
    return k >= static_cast<double>(N_) ? N_ : static_cast<Index>(k);
}

void Player::playRf(const RfEvent& rf, Id block, double start, Index k0, Index k1)
{
    const RfWaveform w(file_, rf, rf.freq + ppm(rf.freqPpm), rf.phase + ppm(rf.phasePpm));
    const double eventStart = start + rf.delay * 1e-6;
    inRuns(k0, k1, [&](Index a, Index b) {
        for (Index k = a; k < b; ++k) {
            w.at((static_cast<double>(k) + 0.5) * o_.dt - eventStart, rows_.RFamp[k],
                 rows_.RFphase[k]);
            if (!std::isfinite(rows_.RFamp[k]) || !std::isfinite(rows_.RFphase[k]))
                outOfRange("RF", rf.line);
        }
    });
    out_.rf.block.push_back(static_cast<double>(block));
    out_.rf.center.push_back(eventStart + (rf.hasCenter ? rf.center * 1e-6 : w.peak()));
    out_.rf.freqPpm.push_back(rf.freqPpm);
    out_.rf.phasePpm.push_back(rf.phasePpm);
    out_.rf.use.push_back(rf.use);
}

void Player::playGradient(const GradientEvent& g, double start, Index k0, Index k1, double* axis)
{
    const GradientWaveform w(file_, g);
    const double eventStart = start + g.delay * 1e-6;
    inRuns(k0, k1, [&](Index a, Index b) {
        for (Index k = a; k < b; ++k) {
            axis[k] = w.at((static_cast<double>(k) + 0.5) * o_.dt - eventStart);
            if (!std::isfinite(axis[k]))
                outOfRange(g.trapezoid ? "TRAP" : "GRADIENTS", g.line);
        }
    });
}

void Player::playAdc(const AdcEvent& a, Id block, double start)
{
    const double* phases =
        a.phaseShape != 0 ? file_.shapes.at(a.phaseShape).samples.data() : nullptr;
    const double freq = a.freq + ppm(a.freqPpm);
    const double phase = a.phase + ppm(a.phasePpm);
    if (!std::isfinite(freq) || !std::isfinite(phase))
        outOfRange("ADC", a.line);
    const double eventStart = start + a.delay * 1e-6;
    for (std::int64_t k = 0; k < a.num; ++k) {
        const double t = eventStart + (static_cast<double>(k) + 0.5) * a.dwell * 1e-9;
        double step = std::floor(t / o_.dt + kEdgeSlack) + 1;
        step = std::fmin(std::fmax(step, N_ > 0 ? 1.0 : 0.0), static_cast<double>(N_));
        out_.adc.t.push_back(t);
        out_.adc.step.push_back(step);
        out_.adc.block.push_back(static_cast<double>(block));
        out_.adc.freq.push_back(freq);
        out_.adc.phase.push_back(phase + (phases ? kTwoPi * phases[k] : 0.0));
        if (!std::isfinite(out_.adc.phase.back()))
            outOfRange("ADC", a.line);
        pacer_.done(1);
    }
    out_.adcEvents.block.push_back(static_cast<double>(block));
    out_.adcEvents.freqPpm.push_back(a.freqPpm);
    out_.adcEvents.phasePpm.push_back(a.phasePpm);
}

// Room for every ADC sample of the chosen blocks at once; the count is
// bounded before anything is reserved.
void Player::reserveAdc()
{
    const Index total = adcSampleCount(file_, o_);
    for (std::vector<double>* row : {&out_.adc.t, &out_.adc.step, &out_.adc.block, &out_.adc.freq,
                                     &out_.adc.phase})
        row->reserve(total);
}

PlayedTiming Player::run()
{
    const std::int64_t origin = file_.blockStart[o_.first];
    const double raster = file_.raster.block;
    N_ = stepCount(file_, o_);
    out_.N = N_;
    out_.dt = o_.dt;
    out_.tp = static_cast<double>(N_) * o_.dt;
    reserveAdc();
    // Each row is written once: by the block's event over all the block's
    // steps (0 outside the event), or with zeros where the block has none.
    Index last = 0;
    for (Index i = o_.first; i < o_.first + o_.count; ++i) {
        pacer_.done(1);
        const Block& b = file_.blocks[i];
        const double start = static_cast<double>(file_.blockStart[i] - origin) * raster;
        const double end = static_cast<double>(file_.blockStart[i + 1] - origin) * raster;
        const Index k0 = boundary(start), k1 = boundary(end);
        out_.blocks.push_back(static_cast<double>(b.id));
        out_.blockStart.push_back(start);
        if (b.rf != 0) {
            playRf(file_.rf.at(b.rf), b.id, start, k0, k1);
        } else {
            off(rows_.RFamp, k0, k1);
            off(rows_.RFphase, k0, k1);
        }
        const Id axes[3] = {b.gx, b.gy, b.gz};
        double* rows[3] = {rows_.Gx, rows_.Gy, rows_.Gz};
        for (int a = 0; a < 3; ++a) {
            if (axes[a] != 0)
                playGradient(file_.gradients.at(axes[a]), start, k0, k1, rows[a]);
            else
                off(rows[a], k0, k1);
        }
        if (b.adc != 0)
            playAdc(file_.adc.at(b.adc), b.id, start);
        last = k1;
    }
    // A step that rounding adds after the last block's end plays nothing.
    for (double* row : {rows_.RFamp, rows_.RFphase, rows_.Gx, rows_.Gy, rows_.Gz})
        off(row, last, N_);
    return std::move(out_);
}

}  // namespace

void selectBlocks(const SequenceFile& file, const std::vector<double>& ids, PlayOptions& options)
{
    if (ids.empty())
        fail("badBlocks", file.name, 0, "no block chosen: give at least one block number");
    Index first = 0;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const double id = ids[k];
        const auto found = (id >= 1 && id <= 4294967295.0 && id == std::floor(id))
                               ? file.blockIndex.find(static_cast<Id>(id))
                               : file.blockIndex.end();
        if (found == file.blockIndex.end())
            fail("badBlocks", file.name, 0, "block %.17g is not in the file", id);
        if (k == 0)
            first = found->second;
        else if (found->second != first + k)
            fail("badBlocks", file.name, 0, "block %.17g does not follow block %.17g in the file",
                 id, ids[k - 1]);
    }
    options.first = first;
    options.count = ids.size();
}

Index adcSampleCount(const SequenceFile& file, const PlayOptions& o)
{
    Index total = 0;
    for (Index i = o.first; i < o.first + o.count; ++i) {
        const Id adc = file.blocks[i].adc;
        if (adc == 0)
            continue;
        const AdcEvent& a = file.adc.at(adc);
        if (static_cast<std::uint64_t>(a.num) > o.limits.adcSamples - total)
            fail("tooLarge", file.name, a.line, "[ADC] the chosen blocks hold more than %zu ADC "
                 "samples", static_cast<std::size_t>(o.limits.adcSamples));
        total += static_cast<Index>(a.num);
    }
    return total;
}

void expectPlayMemory(const SequenceFile& file, const PlayOptions& o, Index N)
{
    Index shapeSamples = 0;
    for (const auto& [id, shape] : file.shapes)
        shapeSamples += shape.samples.size();
    const Index adc = adcSampleCount(file, o);
    char what[160];
    std::snprintf(what, sizeof what, "the chosen blocks' %zu steps and %zu ADC samples",
                  static_cast<std::size_t>(N), static_cast<std::size_t>(adc));
    expectMemory(o.limits, file.name, 0,
                 static_cast<double>(N) * kStepBytes + static_cast<double>(adc) * kAdcSampleBytes +
                     static_cast<double>(shapeSamples) * kShapeSampleBytes,
                 what);
}

Index stepCount(const SequenceFile& file, const PlayOptions& o)
{
    const std::int64_t units = file.blockStart[o.first + o.count] - file.blockStart[o.first];
    const double total = static_cast<double>(units) * file.raster.block;
    const double steps = total / o.dt;
    if (!(steps < static_cast<double>(o.limits.steps) + 0.5))
        fail("tooLarge", file.name, 0, "the chosen blocks last %.9g s, %.4g steps of %g s; a "
             "pulse holds at most %zu steps (choose a longer step or fewer blocks)", total, steps,
             o.dt, static_cast<std::size_t>(o.limits.steps));
    return static_cast<Index>(std::llround(steps));
}

PlayedTiming playInto(const SequenceFile& file, const PlayOptions& options, const PulseRows& rows)
{
    return Player(file, options, rows).run();
}

PlayedSequence playSequence(const SequenceFile& file, const PlayOptions& options)
{
    PlayedSequence p;
    const Index N = stepCount(file, options);
    expectPlayMemory(file, options, N);
    for (std::vector<double>* row : {&p.RFamp, &p.RFphase, &p.Gx, &p.Gy, &p.Gz})
        row->resize(N);
    static_cast<PlayedTiming&>(p) =
        playInto(file, options, {p.RFamp.data(), p.RFphase.data(), p.Gx.data(), p.Gy.data(),
                                 p.Gz.data()});
    return p;
}

}  // namespace bloch::pulseq
