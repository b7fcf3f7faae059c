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

#include "../calls/recorders.h"
#include "../core/spin_path.h"
#include "../host/gateway.h"
#include "../host/motion_reader.h"
#include "../host/pulse_reader.h"
#include "../host/receive_reader.h"
#include "../host/results.h"
#include "../host/run_control.h"
#include "../host/spin_input.h"
#include "../host/spin_reader.h"
#include "../host/transmit_reader.h"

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
    calls::RecordTransmit tx{moved.steps};
    if (channels) {
        tx.RFamp = many->RFamp.data();
        tx.RFphase = many->RFphase.data();
        tx.C = many->channels();
    }
    // The coils take RS's place, which is then not needed. A table holds one
    // B1 row per channel.
    const int receiveAt = run.extraValue("Receive");
    const calls::SpinCall spinCall = calls::recordEnsembleSpins(channels, receiveAt >= 0);
    host::SpinInput spinInput(call, 0, host::Access::ByName, spinCall.reader, tx.C);
    const bloch::SpinSource spins = spinInput.source(spinCall.reading);
    const bloch::TimedPulse timed(tx.steps, spinInput.mayMove());
    tx.steps = timed.steps;
    const calls::RecordReceive rx{host::readReceive(call, receiveAt, spins.n)};
    const bloch::Index N = tx.steps.grid.N;
    const bloch::Index C = rx.signalRows();

    bloch::SignalTrace signal{std::vector<double>(C * N, 0.0), std::vector<double>(C * N, 0.0)};
    run.run(N, spins, {signal.re.data(), signal.im.data(), C * N},
            [&](const bloch::Chunk& c) { calls::recordEnsemble(tx, rx, c); }, rx.chunkSpins(N));

    // Both results exist before either is handed over: a failure in between
    // leaves nothing in the slots.
    host::Owned spinsOut = spinInput.after();
    host::Owned signalOut = rx.S.C > 0 ? host::matrixOf(rx.S.C, signal.re, signal.im)
                                       : host::rowOf(signal.re, signal.im);
    call.setResult(0, std::move(spinsOut));
    call.setResult(1, std::move(signalOut));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("RecordEnsemble", nlhs, plhs, nrhs, prhs, recordEnsemble);
}
