#pragma once

// The scalar loop's recording of the one signal row (ensemble_loop.h): the
// RS-weighted sum before every step (RecordEnsemble's), and the sum after
// every step, weighted where weights are given (RecordEnsembleUniform's).

#include "../index.h"
#include "../spin_arrays.h"
#include "../vec3.h"

namespace bloch {

// RS*(Mx + i*My) at the start of every step, with complex Mx = M.x + i*Mi.x and
// My = M.y + i*Mi.y: the real part gains RS*Re Mx - RS*Im My, the imaginary
// part RS*Re My + RS*Im Mx, each term added on its own so that every build
// rounds alike. For a real M, Mi is zero and its terms are left out.
struct WeightedSignal {
    double* re;
    double* im;
    const double* RS;
    const SpinArrays& spins;

    struct Seen {
        double* re;
        double* im;
        double RS;
        bool complexM;
        void before(Index k, const Vec3& M, const Vec3& Mi) const
        {
            re[k] += RS * M.x;
            if (complexM)
                re[k] -= RS * Mi.y;
            im[k] += RS * M.y;
            if (complexM)
                im[k] += RS * Mi.x;
        }
        void after(Index, const Vec3&, const Vec3&) const {}
    };
    Seen forSpin(Index i) const { return {re, im, RS[i], spins.carriesImaginary(i)}; }
};

// w*(Mx + i*My) after every step; without weights, Mx + i*My.
struct PlainSignal {
    double* re;
    double* im;
    const double* weight;

    struct Seen {
        double* re;
        double* im;
        const double* w;
        void before(Index, const Vec3&, const Vec3&) const {}
        void after(Index k, const Vec3& M, const Vec3&) const
        {
            re[k] += w ? *w * M.x : M.x;
            im[k] += w ? *w * M.y : M.y;
        }
    };
    Seen forSpin(Index i) const { return {re, im, weight ? weight + i : nullptr}; }
};

}  // namespace bloch
