#pragma once

// The scalar loop's recording of what receive coils pick up
// (core/receive_coils.h), before or after every step (ensemble_loop.h).

#include "../index.h"
#include "../receive_coils.h"
#include "../spin_arrays.h"
#include "../vec3.h"

namespace bloch {

// Coil c of spin i gains, with u + i*v = (Mx - Mi.y) + i*(My + Mi.x),
// re += Sre*u - Sim*v and im += Sre*v + Sim*u per coil, spin after spin.
template <bool Before>
struct CoilsSignal {
    double* re;
    double* im;
    ReceiveCoils S;
    const SpinArrays& spins;

    struct Seen {
        double* re;
        double* im;
        Index C;
        const double* sre;
        const double* sim;
        bool complexM;

        void add(Index k, const Vec3& M, const Vec3& Mi) const
        {
            const double u = complexM ? M.x - Mi.y : M.x;
            const double v = complexM ? M.y + Mi.x : M.y;
            double* const r = re + k * C;
            double* const i = im + k * C;
            for (Index c = 0; c < C; ++c) {
                const double b = sim ? sim[c] : 0.0;
                r[c] += sre[c] * u - b * v;
                i[c] += sre[c] * v + b * u;
            }
        }
        void before(Index k, const Vec3& M, const Vec3& Mi) const
        {
            if (Before)
                add(k, M, Mi);
        }
        void after(Index k, const Vec3& M, const Vec3& Mi) const
        {
            if (!Before)
                add(k, M, Mi);
        }
    };
    Seen forSpin(Index i) const
    {
        const ReceiveCoils s = S.from(i);
        return {re, im, S.C, s.re, s.im, spins.carriesImaginary(i)};
    }
};

}  // namespace bloch
