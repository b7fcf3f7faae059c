#pragma once

// A spinor carried through a waveform, step boundary by step boundary
// (the Spinor itself, and what it stands for: core/spinor.h).

#include <vector>

#include "../index.h"
#include "../spinor.h"

namespace bloch {

// The spinor at every step boundary of a waveform of N steps: entry 0 before
// the first step, entry N after the last. Real and imaginary parts are kept
// in two tables of (up, down) pairs, so a pass walks two plain arrays.
class SpinorTrack {
public:
    explicit SpinorTrack(Index N) : re_(2 * (N + 1)), im_(2 * (N + 1)) {}

    Index steps() const { return re_.size() / 2 - 1; }

    Spinor at(Index k) const
    {
        return {re_[2 * k], re_[2 * k + 1], im_[2 * k], im_[2 * k + 1]};
    }

    void set(Index k, const Spinor& X)
    {
        re_[2 * k] = X.re0;
        re_[2 * k + 1] = X.re1;
        im_[2 * k] = X.im0;
        im_[2 * k + 1] = X.im1;
    }

private:
    std::vector<double> re_;
    std::vector<double> im_;
};

}  // namespace bloch
