// [spinsOut, signal] = RecordEnsembleUniform(spins, pulse, T1, T2, M0): every
// spin through the pulse with one set of relaxation parameters for all, and
// after every step the sum of Mx + i*My over all spins. Spins are read by name
// (r, M, cs only), the pulse by name. With 'Receive', S (C x spins), one row
// per coil, each spin weighted by its sensitivity to that coil. A 1 x C
// pulse array plays C transmit channels through the spins' C complex B1
// values, as in SimEnsembleMultiTx.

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
#include "../host/values.h"

namespace {

void recordEnsembleUniform(const host::Call& call)
{
    const host::RunControl run(call, 5, "spins, pulse, T1, T2, M0",
                               {{"Receive", "S"}, {"Motion", "m"}});
    call.expectResults(2);
    // A pulse of several elements plays one transmit channel each, as
    // SimEnsembleMultiTx's does; the spins' B1 is then read as there.
    const bool channels =
        mxIsStruct(call.argument(1)) && mxGetNumberOfElements(call.argument(1)) > 1;
    const host::Records pulseRecords(call, 1, "pulse", !channels, host::Access::ByName,
                                     HOST_PULSE_FIELDS);
    // The first three SpinField names; the spins' own T1, T2, M0, B1, B0 and
    // RS play no part, whether present or not; but for several channels, B1
    // (one table row per channel).
    const auto Ctx = static_cast<bloch::Index>(mxGetNumberOfElements(call.argument(1)));
    const calls::SpinCall spinCall = calls::recordEnsembleUniformSpins(channels);
    host::SpinInput spinInput(call, 0, host::Access::ByName, spinCall.reader, channels ? Ctx : 1);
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
        tx.C = Ctx;
    }
    bloch::UniformRelaxation relaxation;
    relaxation.T1 = host::checkedScalarArgument(call, 2, "T1", host::checkRelaxationTime);
    relaxation.T2 = host::checkedScalarArgument(call, 3, "T2", host::checkRelaxationTime);
    relaxation.M0 = host::scalarArgument(call, 4, "M0");
    const bloch::SpinSource spins = spinInput.source(spinCall.reading);
    const bloch::TimedPulse timed(tx.steps, spinInput.mayMove());
    tx.steps = timed.steps;
    const calls::RecordReceive rx{host::readReceive(call, run.extraValue("Receive"), spins.n)};
    const bloch::Index N = tx.steps.grid.N;
    const bloch::Index C = rx.signalRows();

    bloch::SignalTrace signal{std::vector<double>(C * N, 0.0), std::vector<double>(C * N, 0.0)};
    run.run(N, spins, {signal.re.data(), signal.im.data(), C * N},
            [&](const bloch::Chunk& c) { calls::recordEnsembleUniform(tx, relaxation, rx, c); },
            rx.chunkSpins(N));

    // Only the real parts of M are written: the imaginary parts of a complex
    // M come back as they were. Both results exist before either is handed
    // over.
    host::Owned spinsOut = spinInput.after();
    host::Owned signalOut = rx.S.C > 0 ? host::matrixOf(rx.S.C, signal.re, signal.im)
                                       : host::rowOf(signal.re, signal.im);
    call.setResult(0, std::move(spinsOut));
    call.setResult(1, std::move(signalOut));
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host::runGateway("RecordEnsembleUniform", nlhs, plhs, nrhs, prhs, recordEnsembleUniform);
}
