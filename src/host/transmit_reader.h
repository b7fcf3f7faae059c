#pragma once

// The transmit side of a call: each spin's sensitivity B1 in polar form, and
// a pulse given as one struct element per transmit channel.

#include <vector>

#include "../core/time_grid.h"
#include "records.h"

namespace host {

// Gains and phases, one per spin (or C per spin, spin after spin).
struct TransmitGains {
    std::vector<double> a;
    std::vector<double> phi;  // rad
};

// The first value of field `field` of every spin as one complex sensitivity:
// a complex value as its magnitude and phase; a real one as itself, sign
// kept, with phase 0, so that it scales exactly as a real B1 does.
TransmitGains readComplexGains(const Records& spins, int field);

// The first C values of field `field` of every spin, value c the sensitivity
// to channel c, each in polar form; a real field counts as complex with
// imaginary parts 0, so a negative value has magnitude |B1| and phase pi.
TransmitGains readChannelGains(const Records& spins, int field, Index C);

// A pulse played on C >= 1 channels, one struct element each: the time grid
// (N = the column count of element 1's RFamp) and the gradients come from
// element 1, the RF amplitude and phase from every element.
struct ChannelPulseInput {
    bloch::StepLengths lengths;  // empty unless the steps differ in length
    bloch::PulseSteps steps;     // grid and gradients, into lengths; no single-channel RF
    std::vector<const double*> RFamp;    // one per channel, into the argument
    std::vector<const double*> RFphase;  // one per channel, into the argument
    Index channels() const { return RFamp.size(); }
};

// `pulses` is read with the fields of HOST_PULSE_FIELDS.
ChannelPulseInput readChannelPulse(const Call& call, const Records& pulses);

}  // namespace host
