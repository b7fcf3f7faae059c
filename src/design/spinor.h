#pragma once

// The spinor form of a rotation: two complex numbers X = (X_up, X_down) in
// place of a magnetisation vector. (1, 0) is the spin along +z; X stands for
// the Bloch vector (2*Re(conj(X_up)*X_down), 2*Im(conj(X_up)*X_down),
// |X_up|^2 - |X_down|^2). Carried from (1, 0) through a run of steps it holds
// the Cayley-Klein pair (alpha, beta) of the whole rotation, whose unitary
// matrix is [[alpha, -conj(beta)], [beta, conj(alpha)]].

#include <vector>

#include "../core/index.h"

namespace bloch {

struct Spinor {
    double re0 = 0.0;  // Re X_up
    double re1 = 0.0;  // Re X_down
    double im0 = 0.0;  // Im X_up
    double im1 = 0.0;  // Im X_down
};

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
