#include "event_waveforms.h"

#include <algorithm>
#include <cmath>

#include "../core/constants.h"

namespace bloch::pulseq {

namespace {
double lerp(double a, double b, double fraction)
{
    return a + (b - a) * fraction;
}

// Index of the segment [times[j-1], times[j]) holding u, or 0 (before the
// first time) or n (at or after the last).
Index segment(const double* times, Index n, double u)
{
    return static_cast<Index>(std::upper_bound(times, times + n, u) - times);
}
}  // namespace

GradientWaveform::GradientWaveform(const SequenceFile& file, const GradientEvent& g)
    : amp_(g.amp)
{
    if (g.trapezoid) {
        corners_[1] = g.rise * 1e-6;
        corners_[2] = (g.rise + g.flat) * 1e-6;
        corners_[3] = (g.rise + g.flat + g.fall) * 1e-6;
        v_ = levels_;
        times_ = corners_;
        n_ = 4;
        duration_ = corners_[3];
        for (int j = 0; j < 4; ++j) {
            knotTime_.push_back(corners_[j]);
            knotValue_.push_back(amp_ * levels_[j]);
        }
        return;
    }
    const std::vector<double>& samples = file.shapes.at(g.shape).samples;
    v_ = samples.data();
    n_ = samples.size();
    const double cell = file.raster.gradient;
    if (g.time > 0) {
        times_ = file.shapes.at(g.time).samples.data();
        scale_ = cell;
    } else {
        t0_ = 0.5 * cell;
        h_ = g.time == -1 ? 0.5 * cell : cell;
        first_ = g.hasEdges ? g.first : amp_ * v_[0];
        last_ = g.hasEdges ? g.last : amp_ * v_[n_ - 1];
    }
    duration_ = gradientDuration(file, g);
    if (times_ == nullptr) {
        knotTime_.push_back(0.0);
        knotValue_.push_back(first_);
    }
    for (Index j = 0; j < n_; ++j) {
        knotTime_.push_back(times_ ? times_[j] * scale_ : t0_ + static_cast<double>(j) * h_);
        knotValue_.push_back(amp_ * v_[j]);
    }
    if (times_ == nullptr) {
        knotTime_.push_back(duration_);
        knotValue_.push_back(last_);
    }
}

double GradientWaveform::inside(Index j, double tau) const
{
    const double fraction = (tau - knotTime_[j]) / (knotTime_[j + 1] - knotTime_[j]);
    return lerp(knotValue_[j], knotValue_[j + 1], fraction);
}

double GradientWaveform::integral(double tau0, double tau1) const
{
    const double* t = knotTime_.data();
    const Index n = knotTime_.size();
    tau0 = std::max(tau0, t[0]);
    tau1 = std::min(tau1, t[n - 1]);
    if (!(tau1 > tau0))
        return 0.0;
    // Segment by segment from the one holding tau0, each a trapezoid.
    Index j = segment(t, n, tau0) - 1;
    double a = tau0, va = inside(j, tau0), sum = 0.0;
    for (;; ++j) {
        const bool last = tau1 < t[j + 1];
        const double b = last ? tau1 : t[j + 1];
        const double vb = last ? inside(j, tau1) : knotValue_[j + 1];
        sum += 0.5 * (va + vb) * (b - a);
        if (last || j + 2 == n)
            return sum;
        a = b;
        va = vb;
    }
}

double GradientWaveform::Running::to(double tau1)
{
    const double* t = g_->knotTime_.data();
    const double* v = g_->knotValue_.data();
    const Index n = g_->knotTime_.size();
    const double tau0 = std::max(tau0_, t[0]);
    tau1 = std::min(tau1, t[n - 1]);
    if (!(tau1 > tau0))
        return 0.0;
    if (!started_ || tau1 < last_) {
        j_ = segment(t, n, tau0) - 1;
        a_ = tau0;
        va_ = g_->inside(j_, tau0);
        sum_ = 0.0;
        started_ = true;
    }
    last_ = tau1;
    for (;; ++j_) {
        if (tau1 < t[j_ + 1])
            return sum_ + 0.5 * (va_ + g_->inside(j_, tau1)) * (tau1 - a_);
        const double whole = 0.5 * (va_ + v[j_ + 1]) * (t[j_ + 1] - a_);
        if (j_ + 2 == n)
            return sum_ + whole;
        sum_ += whole;
        a_ = t[j_ + 1];
        va_ = v[j_ + 1];
    }
}

double GradientWaveform::mean(double tau0, double tau1, double centre) const
{
    // A corner on an edge but for rounding counts as on it.
    const double slack = 1e-9 * (tau1 - tau0);
    const Index n = knotTime_.size();
    const Index next = segment(knotTime_.data(), n, tau0 + slack);
    if (next == n || knotTime_[next] >= tau1 - slack)
        return at(centre);
    return integral(tau0, tau1) / (tau1 - tau0);
}

double GradientWaveform::at(double tau) const
{
    if (!(tau >= 0) || tau >= duration_)
        return 0.0;
    if (times_ != nullptr) {
        const double u = tau / scale_;
        const Index j = segment(times_, n_, u);
        if (j == 0 || j == n_)
            return 0.0;
        const double fraction = (u - times_[j - 1]) / (times_[j] - times_[j - 1]);
        return amp_ * lerp(v_[j - 1], v_[j], fraction);
    }
    const double u = (tau - t0_) / h_;
    if (u < 0)
        return lerp(first_, amp_ * v_[0], tau / t0_);
    const double lastPoint = t0_ + static_cast<double>(n_ - 1) * h_;
    if (u >= static_cast<double>(n_ - 1))
        return lerp(amp_ * v_[n_ - 1], last_, (tau - lastPoint) / (duration_ - lastPoint));
    const Index j = std::min(static_cast<Index>(u), n_ - 2);
    return amp_ * lerp(v_[j], v_[j + 1], u - static_cast<double>(j));
}

RfWaveform::RfWaveform(const SequenceFile& file, const RfEvent& rf, double freq, double phase)
    : amp_(rf.amp), freq_(freq), phase0_(phase), cell_(file.raster.rf),
      mag_(file.shapes.at(rf.magShape).samples.data()),
      phase_(rf.phaseShape != 0 ? file.shapes.at(rf.phaseShape).samples.data() : nullptr),
      times_(rf.timeShape != 0 ? file.shapes.at(rf.timeShape).samples.data() : nullptr),
      n_(file.shapes.at(rf.magShape).samples.size()), duration_(rfDuration(file, rf))
{
}

void RfWaveform::at(double tau, double& amp, double& phase) const
{
    amp = 0.0;
    phase = 0.0;
    if (!(tau >= 0) || tau >= duration_)
        return;
    double m, p, t;
    if (times_ == nullptr) {
        const Index j = std::min(static_cast<Index>(tau / cell_), n_ - 1);
        m = mag_[j];
        p = phase_ ? phase_[j] : 0.0;
        t = (static_cast<double>(j) + 0.5) * cell_;
    } else {
        const double u = tau / cell_;
        const Index j = segment(times_, n_, u);
        if (j == 0 || j == n_)
            return;
        const double fraction = (u - times_[j - 1]) / (times_[j] - times_[j - 1]);
        m = lerp(mag_[j - 1], mag_[j], fraction);
        p = 0.0;
        if (phase_) {
            // Linear in the complex value, not in magnitude and phase apart:
            // between samples of phase 0 and 1/2 the field passes through
            // zero on the real axis, as the sinc it samples does.
            const double a0 = kTwoPi * phase_[j - 1], a1 = kTwoPi * phase_[j];
            const double re = lerp(mag_[j - 1] * std::cos(a0), mag_[j] * std::cos(a1), fraction);
            const double im = lerp(mag_[j - 1] * std::sin(a0), mag_[j] * std::sin(a1), fraction);
            m = std::hypot(re, im);
            p = std::atan2(im, re) / kTwoPi;
        }
        t = tau;
    }
    double value = amp_ * m;
    double angle = kTwoPi * p + phase0_ + kTwoPi * freq_ * t;
    // A negative amplitude is the same field turned by π.
    if (value < 0) {
        value = -value;
        angle += kPi;
    }
    amp = value;
    // The file's phase rises by 2π·freq·t for a positive frequency offset,
    // which excites the spins of offset +freq (a slice at +freq/G). Here a
    // positive offset turns Mx + i·My as exp(−2πi·f·t): a field that holds
    // still for those spins turns the same way, so the phase enters with
    // its sign reversed.
    phase = std::remainder(-angle, kTwoPi);
}

double RfWaveform::peak() const
{
    double top = 0.0;
    for (Index j = 0; j < n_; ++j)
        top = std::max(top, std::fabs(mag_[j]));
    Index firstTop = 0, lastTop = 0;
    bool found = false;
    for (Index j = 0; j < n_; ++j)
        if (std::fabs(mag_[j]) >= top * (1 - 1e-9)) {
            if (!found)
                firstTop = j;
            found = true;
            lastTop = j;
        }
    auto time = [&](Index j) {
        return times_ ? times_[j] * cell_ : (static_cast<double>(j) + 0.5) * cell_;
    };
    return 0.5 * (time(firstTop) + time(lastTop));
}

double RfWaveform::area() const
{
    double sum = 0.0;
    if (times_ == nullptr) {
        for (Index j = 0; j < n_; ++j)
            sum += std::fabs(mag_[j]);
        return std::fabs(amp_) * sum * cell_;
    }
    // Between time points the trapezoid of the magnitudes: exact for a
    // field that keeps its phase, close enough for telling a 90 from a 180.
    for (Index j = 1; j < n_; ++j)
        sum += 0.5 * (std::fabs(mag_[j - 1]) + std::fabs(mag_[j])) * (times_[j] - times_[j - 1]);
    return std::fabs(amp_) * sum * cell_;
}

}  // namespace bloch::pulseq
