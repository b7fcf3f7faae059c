#pragma once

// Ctrl-C in the host. Long kernels ask the host's own "interrupt pending" state
// through a StopCheck between pieces of work and leave by bloch::Interrupted;
// once the gateway has released everything it owns, the interrupt goes to the
// host's own handling, so the call assigns no result and the session returns
// to its prompt as after an interrupt anywhere else.
//   Octave:   octave_interrupt_state (Octave's quit.h), then its own handler;
//   MATLAB:   utIsInterruptPending(), then an error "Function:interrupted";
//   stand-in: the flag that tests set through the harness.

#include "../core/stop_check.h"

namespace host {

// Asks the host, on the calling thread, whether an interrupt is pending.
bloch::StopCheck interruptCheck();

// Called with nothing left to release: hands the pending interrupt to the
// host's own handling, which does not return where the host has one (Octave,
// the stand-in). Where it returns, the gateway raises "Function:interrupted".
void raiseInterrupt();

}  // namespace host
