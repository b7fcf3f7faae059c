// [spinsOut, signal] = RecordEnsemble(spins, pulse): every spin through the
// pulse with relaxation, B1 a real scale on the RF, and at the start of every
// step the RS-weighted sum of Mx + i*My over all spins. Records are read by
// name; a complex M carries its imaginary parts through the same steps. With
// 'Receive', S (C x spins), one row per coil, weighted by S in place of RS.
// A 1 x C pulse array plays C transmit channels, each spin seeing them
// through its C complex B1 values, as in SimEnsembleMultiTx.

#include <optional>
#include <vector>

#include "mex.h"

#include "../core/ensemble_loop.h"
#include "../core/field_range.h"
#include "../host/gateway.h"
#include "../host/motion_reader.h"
#include "../host/pulse_reader.h"
#include "../host/receive_reader.h"
#include "../host/results.h"
#include "../host/run_control.h"
#include "../host/spin_input.h"
#include "../host/spin_reader.h"
#include "../host/transmit_reader.h"
#include "../core/recording/record_channels.h"
#include "../core/recording/record_ensemble.h"

namespace {

// One row per coil, or the one row weighted by RS (also for one coil of
// real sensitivities, which take RS's place). A pulse of several elements
// plays one transmit channel each, as SimEnsembleMultiTx's does.
void recordEnsemble(const host::Call& call)
{
    const host::RunControl run(call, 2, "spins, pulse", {{"Receive", "S"}, {"Motion", "m"}});
    call.expectResults(2);
    const bool channels =
        mxIsStruct(call.argument(1)) && mxGetNumberOfElements(call.argument(1)) > 1;
    const host::Records pulseRecords(call, 1, "pulse", !channels, host::Access::ByName,
                                     HOST_PULSE_FIELDS);
    std::optional<host::PulseInput> one;
    std::optional<host::ChannelPulseInput> many;
    if (channels)
        many.emplace(host::readChannelPulse(call, pulseRecords));
    else
        one.emplace(host::readPulse(pulseRecords));
    const bloch::MovedPulse moved =
        host::movedPulse(call, run.extraValue("Motion"), channels ? many->steps : one->steps);
    const bloch::PulseSteps& steps = moved.steps;
    const bloch::Index Ctx = channels ? many->channels() : 1;
    // The coils take RS's place, which is then not needed. A table holds one
    // B1 row per channel.
    const int receiveAt = run.extraValue("Receive");
    host::SpinInput spinInput(call, 0, host::Access::ByName,
                              receiveAt < 0 ? bloch::kRecordEnsemble : bloch::kRecordEnsembleCoils,
                              Ctx);
    host::SpinReading reading;
    reading.imaginaryM = true;
    // One channel: only the real parts act, a complex B1 or RS is a real
    // scale. Several: B1 is read as SimEnsembleMultiTx reads it.
    reading.transmit = channels ? host::Transmit::Channels : host::Transmit::Real;
    reading.receive = receiveAt < 0;
    const bloch::SpinSource spins = spinInput.source(reading);
    const bloch::ReceiveCoils S = host::readReceive(call, receiveAt, spins.n);
    const bool rows = S.C > 0 && !host::oneRealCoil(S);
    const bloch::Index N = steps.grid.N;
    const bloch::Index C = rows ? S.C : 1;

    bloch::SignalTrace signal{std::vector<double>(C * N, 0.0), std::vector<double>(C * N, 0.0)};
    run.run(N, spins, {signal.re.data(), signal.im.data(), C * N},
            [&](const bloch::Chunk& c) {
                const double* RS = S.C > 0 ? S.re + c.first : c.gains.RS.data();
                const bloch::simd::Isa isa = bloch::simd::fastestIsa();
                if (channels) {
                    const bloch::ChannelTransmit tx{many->RFamp.data(), many->RFphase.data(), Ctx,
                                                    c.gains.a.data(), c.gains.phi.data()};
                    bloch::ReceiveWeights rx{RS, {}};
                    if (rows)
                        rx = {nullptr, S.from(c.first)};
                    bloch::recordEnsembleChannelsInto(c.re, c.im, steps, tx, rx, c.spins, isa,
                                                      c.stop);
                    bloch::checkEnsembleRange(
                        steps, bloch::ChannelSumTransmit{tx.RFamp, tx.RFphase, Ctx, tx.a, tx.phi},
                        c.spins, "the sum over channels of B1*RFamp", "the magnetisation",
                        c.first);
                    return;
                }
                const double* B1 = c.gains.a.data();
                if (rows)
                    bloch::recordEnsembleCoilsInto(c.re, c.im, steps, B1, S.from(c.first),
                                                   c.spins, isa, c.stop);
                else
                    bloch::recordEnsembleInto(c.re, c.im, steps, B1, RS, c.spins, isa, c.stop);
                // A step no double can take leaves M NaN or infinite: say which.
                bloch::checkEnsembleRange(steps, bloch::RealScaleTransmit{steps, B1}, c.spins,
                                          "B1*RFamp", "the magnetisation", c.first);
            },
            rows ? bloch::spinsPerChunk(N, C) : 0);

    // Both results exist before either is handed over: a failure in between
    // leaves nothing in the slots.
    host::Owned spinsOut = spinInput.after();
    host::Owned signalOut = S.C > 0 ? host::matrixOf(S.C, signal.re, signal.im)
                                    : host::rowOf(signal.re, signal.im);
    call.setResult(0, std::move(spinsOut));
    call.setResult(1, std::move(signalOut));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("RecordEnsemble", nlhs, plhs, nrhs, prhs, recordEnsemble);
}
