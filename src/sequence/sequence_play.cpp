#include "sequence_play.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "../core/constants.h"
#include "event_waveforms.h"
#include "play_ticks.h"
#include "sequence_error.h"

namespace bloch::pulseq {

namespace {

// A step whose start lies within this fraction of a step before an ADC
// sample holds it: sample times on step edges survive rounding. Block edges
// as near a step's edge count as on it.
constexpr double kEdgeSlack = 1e-6;

// A block's gradient events, each with its start (s from the first block),
// and the rotation that turns them into the physical gradients, if any.
struct BlockGradients {
    std::optional<GradientWaveform> axis[3];
    double start[3] = {0, 0, 0};
    const Rotation* rotation = nullptr;
};

class Player {
public:
    Player(const SequenceFile& file, const PlayOptions& o, const StepGrid& grid,
           const PulseRows& rows)
        : file_(file), o_(o), grid_(grid), rows_(rows), pacer_(o.stop)
    {
    }
    PlayedTiming run();

private:
    double ppm(double value) const { return std::isnan(o_.frequencyMHz) ? 0.0 : value * o_.frequencyMHz; }
    void playRf(const RfWaveform& w, const RfEvent& rf, Id block, double eventStart, Index k0,
                Index k1);
    void shimRf(const Shim* shim, Index k0, Index k1);
    // Calls add(k, mean) for each step k the event overlaps; add returns
    // whether what it wrote is finite.
    template <class Add>
    void playGradient(const GradientWaveform& w, const GradientEvent& g, double eventStart,
                      double start, double end, Add add);
    void playGradients(const Block& b, const BlockExtensions* ext, double start, double end,
                       BlockGradients& g);
    void applyLabels(const BlockExtensions* ext, long line);
    void noteTiming(const BlockExtensions& ext, Id block);
    void playAdc(const AdcEvent& a, Id block, double start, std::int64_t startTicks);
    void followK(const BlockGradients& g, double start, double end, Index firstSample);
    void reserveAdc();
    // Calls run(a, b) for steps [k0, k1) in runs, counting each to the pacer.
    template <class Run>
    void inRuns(Index k0, Index k1, Run run);
    // Amplitudes, shapes and offsets that are each finite may still combine
    // beyond the range of doubles (1e300 Hz times a sample of 10).
    [[noreturn]] void outOfRange(const char* table, long line) const
    {
        fail("badValue", file_.name, line, "[%s] the event's values give a field beyond the range "
             "of numbers", table);
    }

    const SequenceFile& file_;
    const PlayOptions& o_;
    const StepGrid& grid_;
    PulseRows rows_;
    PlayedTiming out_;
    Index N_ = 0;
    // k-space: the position at the current block's start, and the RF of
    // the block that turns it (excitation 'e', refocusing 'r', or none).
    std::array<double, 3> k_{0, 0, 0};
    char kRf_ = 0;
    double kRfCenter_ = 0;
    // The labels in force, set and incremented in file order.
    std::int64_t labels_[kLabelCount] = {};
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

// How an RF event moves k-space: by its use letter, or for a file that
// gives none ('u', and every 1.4 file) by its flip angle: below 135 degrees
// an excitation, from 135 degrees on a refocusing pulse. Inversion,
// saturation, preparation and other pulses leave k alone.
char kSpaceUse(const RfEvent& rf, const RfWaveform& w)
{
    if (rf.use == 'e' || rf.use == 'r')
        return rf.use;
    if (rf.use != 'u')
        return 0;
    return 360.0 * w.area() < 135.0 ? 'e' : 'r';
}

void Player::playRf(const RfWaveform& w, const RfEvent& rf, Id block, double eventStart,
                    Index k0, Index k1)
{
    inRuns(k0, k1, [&](Index a, Index b) {
        for (Index k = a; k < b; ++k) {
            w.at(grid_.centre(k) - eventStart, rows_.RFamp[k], rows_.RFphase[k]);
            if (!std::isfinite(rows_.RFamp[k]) || !std::isfinite(rows_.RFphase[k]))
                outOfRange("RF", rf.line);
        }
    });
    out_.rf.block.push_back(static_cast<double>(block));
    out_.rf.center.push_back(eventStart + (rf.hasCenter ? rf.center * 1e-6 : w.peak()));
    out_.rf.freqPpm.push_back(rf.freqPpm);
    out_.rf.phasePpm.push_back(rf.phasePpm);
    out_.rf.use.push_back(rf.use);
    kRf_ = kSpaceUse(rf, w);
    kRfCenter_ = out_.rf.center.back();
}

// Each channel c plays the RF times mag_c*exp(i*phase_c); the file's phase
// enters reversed, so the shim's phase is taken off. A block without a shim
// plays its RF as written on every channel. Channel 1 is written last, over
// the RF it is made from.
void Player::shimRf(const Shim* shim, Index k0, Index k1)
{
    for (Index c = file_.channels; c-- > 0;) {
        double* amp = c == 0 ? rows_.RFamp : rows_.channelAmp[c - 1];
        double* phase = c == 0 ? rows_.RFphase : rows_.channelPhase[c - 1];
        const double m = shim ? shim->mag[c] : 1.0, p = shim ? shim->phase[c] : 0.0;
        inRuns(k0, k1, [&](Index a, Index b) {
            for (Index k = a; k < b; ++k) {
                const double a0 = rows_.RFamp[k], p0 = rows_.RFphase[k];
                phase[k] = a0 == 0 ? p0 : std::remainder(p0 - p, kTwoPi);
                amp[k] = a0 * m;
            }
        });
    }
}

// Each step that the block overlaps gets the gradient's mean over the
// overlap, weighted by the overlap's share of the step: a step across a
// block edge carries the exact mean of both blocks' gradients.
template <class Add>
void Player::playGradient(const GradientWaveform& w, const GradientEvent& g, double eventStart,
                          double start, double end, Add add)
{
    for (Index k = grid_.firstEndingAfter(start); k < N_ && grid_.start(k) < end; ++k) {
        const double a0 = grid_.start(k), b0 = grid_.end(k), slack = kEdgeSlack * (b0 - a0);
        const double a = start - a0 > slack ? start : a0, b = b0 - end > slack ? end : b0;
        if (!(b - a > slack))
            continue;
        const bool whole = a == a0 && b == b0;
        const double centre = whole ? grid_.centre(k) : 0.5 * (a + b);
        if (!add(k, w.mean(a - eventStart, b - eventStart, centre - eventStart) *
                        (whole ? 1.0 : (b - a) / (b0 - a0))))
            outOfRange(g.trapezoid ? "TRAP" : "GRADIENTS", g.line);
        pacer_.done(1);
    }
}

void Player::playAdc(const AdcEvent& a, Id block, double start, std::int64_t startTicks)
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
        double step;
        if (grid_.isUniform()) {
            const double dt = grid_.dt();
            step = std::floor(t / dt + kEdgeSlack) + 1;
            step = std::fmin(std::fmax(step, N_ > 0 ? 1.0 : 0.0), static_cast<double>(N_));
            const double offset = t - (step - 1) * dt;
            if (offset > kEdgeSlack * dt)
                out_.offGrid = std::fmax(out_.offGrid, offset);
        } else {
            // Every sample is an edge of the events grid: the step it starts.
            Index s = grid_.startingAt(startTicks + adcSampleTicks(a, k));
            if (s == N_)
                s = std::min(grid_.firstEndingAfter(t), N_ > 0 ? N_ - 1 : 0);
            step = static_cast<double>(s + (N_ > 0 ? 1 : 0));
        }
        out_.adc.t.push_back(t);
        out_.adc.step.push_back(step);
        out_.adc.block.push_back(static_cast<double>(block));
        out_.adc.freq.push_back(freq);
        out_.adc.phase.push_back(phase + (phases ? kTwoPi * phases[k] : 0.0));
        if (!std::isfinite(out_.adc.phase.back()))
            outOfRange("ADC", a.line);
        pacer_.done(1);
    }
    if (!out_.adc.labels.empty())
        for (int j = 0; j < kLabelCount; ++j)
            out_.adc.labels[j].insert(out_.adc.labels[j].end(), static_cast<std::size_t>(a.num),
                                      static_cast<double>(labels_[j]));
    out_.adcEvents.block.push_back(static_cast<double>(block));
    out_.adcEvents.freqPpm.push_back(a.freqPpm);
    out_.adcEvents.phasePpm.push_back(a.phasePpm);
}

// v = R*v, R a rotation matrix row by row.
void turn(const double* R, std::array<double, 3>& v)
{
    const std::array<double, 3> a = v;
    for (int i = 0; i < 3; ++i)
        v[i] = R[3 * i] * a[0] + R[3 * i + 1] * a[1] + R[3 * i + 2] * a[2];
}

// k at each of the block's samples (from `firstSample` on): the integral of
// the gradients since the last excitation's centre, negated at the centre
// of each refocusing pulse. Before any excitation, from the first block.
void Player::followK(const BlockGradients& g, double start, double end, Index firstSample)
{
    // Every area runs from the block's start, to times that grow.
    std::optional<GradientWaveform::Running> run[3];
    for (int i = 0; i < 3; ++i)
        if (g.axis[i])
            run[i].emplace(*g.axis[i], start - g.start[i]);
    const auto area = [&](double t) {
        std::array<double, 3> a{0, 0, 0};
        for (int i = 0; i < 3; ++i)
            if (run[i])
                a[i] = run[i]->to(t - g.start[i]);
        if (g.rotation != nullptr)
            turn(g.rotation->R, a);
        return a;
    };
    auto turnAtRf = [&] {
        const std::array<double, 3> a = area(kRfCenter_);
        for (int i = 0; i < 3; ++i)
            k_[i] = kRf_ == 'e' ? -a[i] : -k_[i] - 2 * a[i];
        kRf_ = 0;
    };
    for (Index j = firstSample; j < out_.adc.t.size(); ++j) {
        const double t = out_.adc.t[j];
        if (kRf_ && kRfCenter_ <= t)
            turnAtRf();
        const std::array<double, 3> a = area(t);
        for (int i = 0; i < 3; ++i) {
            out_.adc.k.push_back(k_[i] + a[i]);
            if (!std::isfinite(out_.adc.k.back()))
                outOfRange("GRADIENTS", 0);
        }
    }
    if (kRf_)
        turnAtRf();
    const std::array<double, 3> a = area(end);
    for (int i = 0; i < 3; ++i)
        k_[i] += a[i];
}

// Room for every ADC sample of the chosen blocks at once; the count is
// bounded before anything is reserved.
void Player::reserveAdc()
{
    const Index total = adcSampleCount(file_, o_);
    for (std::vector<double>* row : {&out_.adc.t, &out_.adc.step, &out_.adc.block, &out_.adc.freq,
                                     &out_.adc.phase})
        row->reserve(total);
    out_.adc.k.reserve(3 * total);
    if (file_.labelsUsed != 0) {
        out_.adc.labels.resize(kLabelCount);
        for (std::vector<double>& row : out_.adc.labels)
            row.reserve(total);
    }
}

// A block's gradients onto the rows: as written, or turned by its rotation
// (each logical axis's exact mean over a step adds R times it to the
// physical rows: the mean of R*g is R times the mean of g).
void Player::playGradients(const Block& b, const BlockExtensions* ext, double start, double end,
                           BlockGradients& g)
{
    const Id axes[3] = {b.gx, b.gy, b.gz};
    double* rows[3] = {rows_.Gx, rows_.Gy, rows_.Gz};
    if (ext != nullptr && ext->rotation != 0)
        g.rotation = &file_.rotations.at(ext->rotation);
    for (int a = 0; a < 3; ++a) {
        if (axes[a] == 0)
            continue;
        const GradientEvent& e = file_.gradients.at(axes[a]);
        g.axis[a].emplace(file_, e);
        g.start[a] = start + e.delay * 1e-6;
        if (g.rotation == nullptr) {
            double* axis = rows[a];
            playGradient(*g.axis[a], e, g.start[a], start, end, [axis](Index k, double v) {
                axis[k] += v;
                return std::isfinite(axis[k]);
            });
            continue;
        }
        const double* R = g.rotation->R;
        playGradient(*g.axis[a], e, g.start[a], start, end, [&](Index k, double v) {
            bool finite = true;
            for (int i = 0; i < 3; ++i) {
                rows[i][k] += R[3 * i + a] * v;
                finite = finite && std::isfinite(rows[i][k]);
            }
            return finite;
        });
    }
}

// A block's label events in list order; its ADC samples carry the values
// after them.
void Player::applyLabels(const BlockExtensions* ext, long line)
{
    if (ext == nullptr)
        return;
    for (const LabelEvent& e : ext->labels) {
        std::int64_t& value = labels_[e.label];
        if (!e.increment)
            value = e.value;
        else if (__builtin_add_overflow(value, e.value, &value))
            fail("badValue", file_.name, line, "[BLOCKS] the label %s grows beyond 64-bit "
                 "integers", kLabelNames[e.label]);
    }
}

void Player::noteTiming(const BlockExtensions& ext, Id block)
{
    for (Id id : ext.triggers) {
        const Trigger& t = file_.triggers.at(id);
        out_.triggers.block.push_back(static_cast<double>(block));
        out_.triggers.type.push_back(static_cast<double>(t.type));
        out_.triggers.channel.push_back(static_cast<double>(t.channel));
        out_.triggers.delay.push_back(t.delay * 1e-6);
        out_.triggers.duration.push_back(t.duration * 1e-6);
    }
    for (Id id : ext.delays) {
        const SoftDelay& d = file_.delays.at(id);
        out_.softDelays.block.push_back(static_cast<double>(block));
        out_.softDelays.num.push_back(static_cast<double>(d.num));
        out_.softDelays.offset.push_back(d.offset * 1e-6);
        out_.softDelays.factor.push_back(d.factor);
        out_.softDelays.hint += (out_.softDelays.hint.empty() ? "" : " ") + d.hint;
    }
}

PlayedTiming Player::run()
{
    const double raster = file_.raster.block;
    const std::int64_t origin = file_.blockStart[o_.first];
    N_ = grid_.size();
    out_.N = N_;
    out_.dt = grid_.isUniform() ? grid_.dt() : 0.0;
    out_.tp = grid_.total();
    reserveAdc();
    // Every row starts off; the RF is written over the steps whose centres
    // lie in its block, the gradients added over the steps they overlap.
    std::vector<double*> off{rows_.RFamp, rows_.RFphase, rows_.Gx, rows_.Gy, rows_.Gz};
    off.insert(off.end(), rows_.channelAmp.begin(), rows_.channelAmp.end());
    off.insert(off.end(), rows_.channelPhase.begin(), rows_.channelPhase.end());
    for (double* row : off)
        inRuns(0, N_, [row](Index a, Index b) { std::fill(row + a, row + b, 0.0); });
    // The labels in force at the first chosen block: those its forerunners
    // in the file set.
    for (Index i = 0; i < o_.first && file_.labelsUsed != 0; ++i)
        applyLabels(file_.extensionsOf(file_.blocks[i]), file_.blocks[i].line);
    if (rows_.tp)
        inRuns(0, N_, [&](Index a, Index b) {
            for (Index k = a; k < b; ++k)
                rows_.tp[k] = grid_.length(k);
        });
    for (Index i = o_.first; i < o_.first + o_.count; ++i) {
        pacer_.done(1);
        const Block& b = file_.blocks[i];
        const double start = static_cast<double>(file_.blockStart[i] - origin) * raster;
        const double end = static_cast<double>(file_.blockStart[i + 1] - origin) * raster;
        out_.blocks.push_back(static_cast<double>(b.id));
        out_.blockStart.push_back(start);
        const BlockExtensions* ext = file_.extensionsOf(b);
        if (b.rf != 0) {
            const RfEvent& rf = file_.rf.at(b.rf);
            const RfWaveform w(file_, rf, rf.freq + ppm(rf.freqPpm), rf.phase + ppm(rf.phasePpm));
            const Index k0 = grid_.firstCentreFrom(start), k1 = grid_.firstCentreFrom(end);
            playRf(w, rf, b.id, start + rf.delay * 1e-6, k0, k1);
            const Id shim = ext != nullptr ? ext->shim : 0;
            if (file_.channels > 1 || shim != 0)
                shimRf(shim != 0 ? &file_.shims.at(shim) : nullptr, k0, k1);
        }
        BlockGradients g;
        playGradients(b, ext, start, end, g);
        applyLabels(ext, b.line);
        if (ext != nullptr)
            noteTiming(*ext, b.id);
        const Index firstSample = out_.adc.t.size();
        if (b.adc != 0)
            playAdc(file_.adc.at(b.adc), b.id, start, blockTicks(file_, i, o_.first));
        followK(g, start, end, firstSample);
    }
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
    // On the events a step holds its length too, and its edge while the grid
    // is made.
    // Every further transmit channel holds two rows more, twice; labels a
    // row each, twice.
    const double stepBytes = (o.events ? kStepBytes + 3 * 8 : kStepBytes) +
                             static_cast<double>(file.channels - 1) * 2 * 2 * 8;
    const double sampleBytes = kAdcSampleBytes + (file.labelsUsed != 0 ? kLabelCount * 2 * 8 : 0);
    expectMemory(o.limits, file.name, 0,
                 static_cast<double>(N) * stepBytes + static_cast<double>(adc) * sampleBytes +
                     static_cast<double>(shapeSamples) * kShapeSampleBytes,
                 what);
}

Index stepCount(const SequenceFile& file, const PlayOptions& o)
{
    const std::int64_t units = file.blockStart[o.first + o.count] - file.blockStart[o.first];
    const double total = static_cast<double>(units) * file.raster.block;
    const double steps = total / o.dt;
    // A step longer than the blocks would make a pulse that outlasts them,
    // its one centre beyond every RF event, or, rounded to no step, leave
    // the ADC samples without a step to stand on.
    if (units > 0 && steps < 1.0 - kEdgeSlack)
        fail("outOfRange", file.name, 0, "the step of %g s is longer than the chosen blocks, which "
             "last %.9g s; a step of at most their duration is needed", o.dt, total);
    if (!(steps < static_cast<double>(o.limits.steps) + 0.5))
        fail("tooLarge", file.name, 0, "the chosen blocks last %.9g s, %.4g steps of %g s; a "
             "pulse holds at most %zu steps (choose a longer step or fewer blocks)", total, steps,
             o.dt, static_cast<std::size_t>(o.limits.steps));
    return static_cast<Index>(std::llround(steps));
}

PlayedTiming playInto(const SequenceFile& file, const PlayOptions& options, const StepGrid& grid,
                      const PulseRows& rows)
{
    if (rows.channelAmp.size() + 1 != file.channels || rows.channelPhase.size() + 1 != file.channels)
        throw std::invalid_argument("playInto: the rows of every transmit channel are needed");
    return Player(file, options, grid, rows).run();
}

PlayedSequence playSequence(const SequenceFile& file, const PlayOptions& options)
{
    return playSequence(file, options, stepGrid(file, options));
}

PlayedSequence playSequence(const SequenceFile& file, const PlayOptions& options,
                            const StepGrid& grid)
{
    PlayedSequence p;
    expectPlayMemory(file, options, grid.size());
    for (std::vector<double>* row : {&p.RFamp, &p.RFphase, &p.Gx, &p.Gy, &p.Gz})
        row->resize(grid.size());
    if (!grid.isUniform())
        p.steps.resize(grid.size());
    PulseRows rows{p.RFamp.data(), p.RFphase.data(), p.Gx.data(), p.Gy.data(),
                   p.Gz.data(), grid.isUniform() ? nullptr : p.steps.data()};
    p.channelAmp.resize(file.channels - 1);
    p.channelPhase.resize(file.channels - 1);
    for (Index c = 0; c + 1 < file.channels; ++c) {
        p.channelAmp[c].resize(grid.size());
        p.channelPhase[c].resize(grid.size());
        rows.channelAmp.push_back(p.channelAmp[c].data());
        rows.channelPhase.push_back(p.channelPhase[c].data());
    }
    static_cast<PlayedTiming&>(p) = playInto(file, options, grid, rows);
    return p;
}

}  // namespace bloch::pulseq
