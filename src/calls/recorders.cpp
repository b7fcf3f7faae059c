/*
 * Runs a chunk of spins through a recording kernel and then a range check, and says which spin
 * fields the recorders need read. Receive weights are settled first, then the transmit form picks
 * the kernel, and the check gets the same transmit form the kernel played. It comes second so that
 * it sees the spins as the kernel left them.
 */
#include "recorders.h"

#include "../core/ensemble_loop.h"
#include "../core/field_range.h"
#include "../core/recording/record_channels.h"
#include "../core/recording/record_ensemble.h"
#include "../core/recording/record_precession.h"

namespace calls {

namespace {

// The channels' RF and the chunk's B1 of them.
bloch::ChannelTransmit channelsOf(const RecordTransmit& tx, const bloch::Chunk& c)
{
    return {tx.RFamp, tx.RFphase, tx.C, c.gains.a.data(), c.gains.phi.data()};
}

// The weights of the one row (RS, or one real coil's), or the coils' rows.
bloch::ReceiveWeights weightsOf(const RecordReceive& rx, const double* RS, const bloch::Chunk& c)
{
    // S spans the whole run, so it is shifted by c.first, while the gains in c already start at
    // the chunk's first spin.
    if (rx.rows())
        return {nullptr, rx.S.from(c.first)};
    // S.C is 0 or 1 here. One real coil stands in for RS: with c.first = 4096, the chunk's spin 0
    // reads S.re[4096]. Without coils the caller's RS passes through, null included.
    return {rx.S.C > 0 ? rx.S.re + c.first : RS, {}};
}

void checkChannelSum(const RecordTransmit& tx, const bloch::ChannelTransmit& channels,
                     const bloch::Chunk& c)
{
    bloch::checkEnsembleRange(
        tx.steps,
        bloch::ChannelSumTransmit{channels.RFamp, channels.RFphase, tx.C, channels.a,
                                  channels.phi},
        c.spins, "the sum over channels of B1*RFamp", "the magnetisation", c.first);
}

}  // namespace

// With coils RS is not read, not even for one real coil, since weightsOf then takes S.re. So
// `coils` must be true only when S.C > 0, or weightsOf would hand on an RS that was never read.
SpinCall recordEnsembleSpins(bool channels, bool coils)
{
    bloch::SpinReading r;
    r.imaginaryM = true;
    r.transmit = channels ? bloch::Transmit::Channels : bloch::Transmit::Real;
    r.receive = !coils;
    return {coils ? bloch::kRecordEnsembleCoils : bloch::kRecordEnsemble, r};
}

// Without channels no B1 is read, which fits recordEnsembleUniform: it touches the chunk's gains
// only on its channel path.
SpinCall recordEnsembleUniformSpins(bool channels)
{
    bloch::SpinReading r;
    r.relaxation = false;
    r.mainField = false;
    r.transmit = channels ? bloch::Transmit::Channels : bloch::Transmit::None;
    return {channels ? bloch::kRecordEnsembleUniformChannels : bloch::kRecordEnsembleUniform, r};
}

void recordEnsemble(const RecordTransmit& tx, const RecordReceive& rx, const bloch::Chunk& c)
{
    const bloch::simd::Isa isa = bloch::simd::fastestIsa();
    const bloch::ReceiveWeights weights = weightsOf(rx, c.gains.RS.data(), c);
    // On this path gains.a and gains.phi hold the channels' B1, while below gains.a is one real
    // scale per spin, so the path returns before that reading.
    if (tx.channels()) {
        const bloch::ChannelTransmit channels = channelsOf(tx, c);
        bloch::recordEnsembleChannelsInto(c.re, c.im, tx.steps, channels, weights, c.spins, isa,
                                          c.stop);
        checkChannelSum(tx, channels, c);
        return;
    }
    const double* B1 = c.gains.a.data();
    if (rx.rows())
        bloch::recordEnsembleCoilsInto(c.re, c.im, tx.steps, B1, weights.coils, c.spins, isa,
                                       c.stop);
    else
        bloch::recordEnsembleInto(c.re, c.im, tx.steps, B1, weights.RS, c.spins, isa, c.stop);
    bloch::checkEnsembleRange(tx.steps, bloch::RealScaleTransmit{tx.steps, B1}, c.spins,
                              "B1*RFamp", "the magnetisation", c.first);
}

void recordEnsembleUniform(const RecordTransmit& tx, const bloch::UniformRelaxation& relaxation,
                           const RecordReceive& rx, const bloch::Chunk& c)
{
    const bloch::simd::Isa isa = bloch::simd::fastestIsa();
    // No RS exists for this recorder: the null leaves a single row unweighted unless one real coil
    // supplies the weights.
    const bloch::ReceiveWeights weights = weightsOf(rx, nullptr, c);
    if (tx.channels()) {
        const bloch::ChannelTransmit channels = channelsOf(tx, c);
        bloch::recordEnsembleUniformChannelsInto(c.re, c.im, tx.steps, relaxation, channels,
                                                 weights, c.spins, isa, c.stop);
        checkChannelSum(tx, channels, c);
        return;
    }
    if (rx.rows())
        bloch::recordEnsembleUniformCoilsInto(c.re, c.im, tx.steps, relaxation, weights.coils,
                                              c.spins, isa, c.stop);
    else
        bloch::recordEnsembleUniformInto(c.re, c.im, tx.steps, relaxation, weights.RS, c.spins,
                                         isa, c.stop);
    // No B1 scales the RF here, so the check takes the pulse as it is and its label names RFamp
    // alone.
    bloch::checkEnsembleRange(tx.steps, bloch::IdealTransmit{tx.steps}, c.spins, "RFamp",
                              "the magnetisation", c.first);
}

void recordPrecession(const bloch::PulseSteps& steps, const bloch::Chunk& c)
{
    bloch::recordPrecessionInto(c.re, c.im, steps, c.spins, bloch::simd::fastestIsa(), c.stop);
    bloch::checkEnsembleRange(steps, bloch::NoRfTransmit{}, c.spins, "the RF",
                              "its phase, summed over the steps,", c.first);
}

}  // namespace calls
