#pragma once

// The receive coils a recorder is given as the option 'Receive', S: a C x n
// double matrix (n the spin count), real or complex, S(c, i) spin i's
// sensitivity to coil c, every value finite.

#include "../core/receive_coils.h"
#include "call.h"

namespace host {

// Argument k's coils (C = 0 where k < 0: the option not given), its values
// where the host keeps them (or gathered for the call); imaginary parts that
// are all zero count as none. Refused: not a full double array
// ("notDouble"), not C x n with C >= 1 ("badShape"), a NaN or infinite value
// ("notFinite", naming the coil and the spin).
bloch::ReceiveCoils readReceive(const Call& call, int k, Index spins);

}  // namespace host
