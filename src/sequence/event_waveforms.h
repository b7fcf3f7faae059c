#pragma once

// The waveform of one RF or gradient event as a function of the time τ from
// the event's start (its delay excluded), as Pulseq defines it:
//  - a gradient on its raster runs linearly through its samples at the
//    cell centres, (j + 1/2)·Δ (oversampled: every half cell, (j + 1)·Δ/2),
//    from its `first` value at τ = 0 to its `last` value at its end; a 1.4
//    file gives no edge values, and its waveform holds its first and last
//    samples over the half cells at the edges;
//  - with a time shape, a gradient runs linearly through (t_j·Δ, v_j), and
//    an RF linearly in its complex value mag_j·exp(2πi·phase_j) (a sinc
//    whose lobe signs sit in its phase shape stays real between lobes);
//  - an RF sample on the default raster holds for its cell, and its
//    frequency offset turns its phase by 2π·freq·t_j at its centre t_j
//    (in the sense that excites spins of offset +freq, see RfWaveform::at);
//  - a trapezoid runs linearly through its four corners.
// Outside [0, duration) every waveform is 0.

#include <vector>

#include "sequence_file.h"

namespace bloch::pulseq {

class GradientWaveform {
public:
    GradientWaveform(const SequenceFile& file, const GradientEvent& g);
    double duration() const { return duration_; }
    double at(double tau) const;  // Hz/m
    // The integral over [tau0, tau1] (Hz/m·s), exact for the polyline.
    double integral(double tau0, double tau1) const;
    // The mean over [tau0, tau1], tau1 > tau0: the value at `centre` (the
    // caller's own, rounded as it rounds it) where no corner lies inside, so
    // a grid whose edges hold the corners plays the samples themselves; else
    // integral / length.
    double mean(double tau0, double tau1, double centre) const;

    // integral(tau0, tau1) to the bit, for one tau0 and a run of tau1 that
    // mostly grow: each whole segment is added once, in the order integral
    // adds them, so that a readout of S samples under n corners costs
    // S + n, not S·n. A smaller tau1 than the last starts again.
    class Running {
    public:
        Running(const GradientWaveform& g, double tau0) : g_(&g), tau0_(tau0) {}
        double to(double tau1);

    private:
        const GradientWaveform* g_;
        double tau0_;
        double last_ = 0;        // the last tau1 asked for
        bool started_ = false;   // whether j_, a_, va_, sum_ hold
        Index j_ = 0;            // the segment that a_ lies in
        double a_ = 0, va_ = 0;  // where the whole segments end, the value there
        double sum_ = 0;         // the whole segments before j_
    };

private:
    // The value on segment j (knots j, j+1) at tau inside it.
    double inside(Index j, double tau) const;

    double amp_ = 0;
    const double* v_ = nullptr;  // normalised samples
    Index n_ = 0;
    // Explicit sample times times_[j]·scale_ (s), or a grid t0_ + j·h_.
    const double* times_ = nullptr;
    double scale_ = 1, t0_ = 0, h_ = 0;
    double first_ = 0, last_ = 0;  // Hz/m at τ = 0 and τ = duration (grid only)
    double duration_ = 0;
    double corners_[4] = {0, 0, 0, 0}, levels_[4] = {0, 1, 1, 0};  // trapezoid
    // The polyline's corners (s, Hz/m), 0 outside the first and last.
    std::vector<double> knotTime_, knotValue_;
};

class RfWaveform {
public:
    // freq (Hz) and phase (rad): the event's offsets, ppm parts included.
    RfWaveform(const SequenceFile& file, const RfEvent& rf, double freq, double phase);
    double duration() const { return duration_; }
    // Amplitude (>= 0, Hz) and phase (rad, in [-π, π]) at τ.
    void at(double tau, double& amp, double& phase) const;
    // Where the magnitude peaks (the middle of a plateau), s from the start.
    double peak() const;
    // The area of the amplitude, Hz·s: the flip angle is 2π times it (rad).
    double area() const;

private:
    double amp_, freq_, phase0_, cell_;
    const double* mag_;
    const double* phase_;  // in units of 2π; nullptr: none
    const double* times_;  // raster units; nullptr: default raster
    Index n_;
    double duration_;
};

}  // namespace bloch::pulseq
