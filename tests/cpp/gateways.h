#pragma once

// The gateways of the functions that take spins or a pulse, for the tests that
// call every one of them through the stand-in host. A test binary links only
// those it calls (tests/CMakeLists.txt).

#include "harness.h"

// The ensemble simulators and the recorders, which take spins.
STANDIN_GATEWAY(SimEnsemble);
STANDIN_GATEWAY(SimEnsembleComplex);
STANDIN_GATEWAY(SimEnsembleMultiTx);
STANDIN_GATEWAY(SimEnsembleIdeal);
STANDIN_GATEWAY(RecordEnsemble);
STANDIN_GATEWAY(RecordEnsembleUniform);
STANDIN_GATEWAY(RecordPrecession);
// The tracers: one spin's offset, position and M, or three field rows.
STANDIN_GATEWAY(TraceSpin);
STANDIN_GATEWAY(TraceSpinReverse);
STANDIN_GATEWAY(TraceSpinDecay);
STANDIN_GATEWAY(TraceSpinField);
// The RF design, on a waveform and a grid of targets.
STANDIN_GATEWAY(OptimizeRf);
STANDIN_GATEWAY(RfCostGradient);
