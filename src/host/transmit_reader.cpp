/*
 * Converts spin sensitivities to gain and phase, and gathers the waveforms of a multi-channel
 * pulse. Both gain readers try to take the whole field with plainColumn first and otherwise go
 * spin by spin. They differ on real values: readComplexGains keeps the sign, readChannelGains
 * moves it into the phase.
 */
#include "transmit_reader.h"

#include <utility>

#include "../core/transmit_gain.h"
#include "pulse_reader.h"

namespace host {

namespace {
// Positions of the RF waveforms in HOST_PULSE_FIELDS.
enum ChannelField { kRFamp = 1, kRFphase = 2 };
}  // namespace

TransmitGains readComplexGains(const Records& spins, int field)
{
    const Index n = spins.size();
    TransmitGains B1{std::vector<double>(n), std::vector<double>(n, 0.0)};
    // Real values, every one: each is its own gain, at phase 0.
    if (spins.plainColumn(field, 1, B1.a.data()))
        return B1;
    // Each a[i] is written again here, so nothing depends on what a refused plainColumn left in
    // the array.
    for (Index i = 0; i < n; ++i) {
        const double re = spins.real(i, field, 1)[0];
        if (const double* im = spins.imag(i, field, 1)) {
            const bloch::PolarGain g = bloch::polarGain(re, im[0]);
            B1.a[i] = g.a;
            B1.phi[i] = g.phi;
        } else {
            // phi[i] keeps its initial 0, so a real -0.5 stays gain -0.5 even when other spins are
            // complex.
            B1.a[i] = re;
        }
    }
    return B1;
}

TransmitGains readChannelGains(const Records& spins, int field, Index C)
{
    const Index n = spins.size();
    TransmitGains B1{std::vector<double>(n * C), std::vector<double>(n * C)};
    if (spins.plainColumn(field, C, B1.a.data())) {
        // Converts in place: a real -0.5 becomes magnitude 0.5 with phase pi.
        for (Index k = 0; k < n * C; ++k) {
            const bloch::PolarGain g = bloch::polarGain(B1.a[k], 0.0);
            B1.a[k] = g.a;
            B1.phi[k] = g.phi;
        }
        return B1;
    }
    for (Index i = 0; i < n; ++i) {
        const double* re = spins.real(i, field, C, "(one per transmit channel)");
        const double* im = spins.imag(i, field, C);
        for (Index c = 0; c < C; ++c) {
            const bloch::PolarGain g = bloch::polarGain(re[c], im ? im[c] : 0.0);
            // With C = 4, channel 3 of spin 2 lands at 2 * 4 + 3 = 11.
            B1.a[i * C + c] = g.a;
            B1.phi[i * C + c] = g.phi;
        }
    }
    return B1;
}

ChannelPulseInput readChannelPulse(const Call& call, const Records& pulses)
{
    const Index C = pulses.size();
    // Must come before readPulse, which needs a first element to take the grid from.
    if (C == 0)
        call.fail("emptyStruct",
                  "argument 2 (pulses) is an empty struct array, one element per transmit "
                  "channel is needed");
    // The grid and the gradients exactly as a single-channel pulse gives them.
    ChannelPulseInput in;
    PulseInput common = readPulse(pulses, RfUse::StepCountOnly);
    // Moving a vector hands over its buffer, so pointers in steps stay valid; a copy would leave
    // them pointing into common.
    in.lengths = std::move(common.lengths);  // the grid's lengths stay where they are
    in.steps = common.steps;
    const Index N = in.steps.grid.N;
    for (Index c = 0; c < C; ++c) {
        in.RFamp.push_back(pulses.samples(c, kRFamp, N, "(one per step)"));
        in.RFphase.push_back(pulses.samples(c, kRFphase, N, "(one per step)"));
    }
    return in;
}

}  // namespace host
