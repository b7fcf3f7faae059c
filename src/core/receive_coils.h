#pragma once

// Receive coils: each spin's complex sensitivity S(c) = re + i*im to each of
// C coils. Coil c picks up the sum over spins of S(c)*(Mx + i*My), with Mx
// and My complex where M is (Mx = M.x + i*Mi.x, My = M.y + i*Mi.y); the
// signal rows hold C values a step, coil after coil.

#include "index.h"

namespace bloch {

struct ReceiveCoils {
    Index C = 0;
    const double* re = nullptr;  // C values per spin, spin after spin
    const double* im = nullptr;  // the same; nullptr: every one real

    // The sensitivities of the spins from `first` on.
    ReceiveCoils from(Index first) const
    {
        return {C, re + first * C, im ? im + first * C : nullptr};
    }
};

}  // namespace bloch
