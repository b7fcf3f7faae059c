#pragma once

// What a function reads of its spins beyond r, M and cs, and how it takes B1:
// the same for a struct array and a spin table.

namespace bloch {

// How a simulation takes B1, as the gains a run hands it (SpinGains): the
// real part as a (Real); one complex sensitivity in polar form, a real one as
// itself with phase 0 (Complex); C channels' in polar form (Channels).
enum class Transmit { None, Real, Complex, Channels };

struct SpinReading {
    bool relaxation = true;   // read T1, T2, M0
    bool mainField = true;    // read B0
    bool imaginaryM = false;  // carry the imaginary parts of a complex M
    Transmit transmit = Transmit::None;
    bool receive = false;  // RS's real part as the gains' RS
};

}  // namespace bloch
