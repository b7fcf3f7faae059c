#pragma once

// The spinor form of a rotation: two complex numbers X = (X_up, X_down) in
// place of a magnetisation vector. (1, 0) is the spin along +z; X stands for
// the Bloch vector (2*Re(conj(X_up)*X_down), 2*Im(conj(X_up)*X_down),
// |X_up|^2 - |X_down|^2). Carried from (1, 0) through a run of steps it holds
// the Cayley-Klein pair (alpha, beta) of the whole rotation, whose unitary
// matrix is [[alpha, -conj(beta)], [beta, conj(alpha)]].

namespace bloch {

struct Spinor {
    double re0 = 0.0;  // Re X_up
    double re1 = 0.0;  // Re X_down
    double im0 = 0.0;  // Im X_up
    double im1 = 0.0;  // Im X_down
};

}  // namespace bloch
