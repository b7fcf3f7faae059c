#include "interrupt.h"

#if defined(HOST_OCTAVE)
#include "quit.h"
#elif defined(HOST_MATLAB)
// MATLAB's library libut exports these but no header declares them; extensions
// declare them by hand.
extern "C" bool utIsInterruptPending(void);
#elif defined(HOST_STANDIN)
#include "harness.h"
#endif

namespace host {

namespace {

bool pending(void*)
{
#if defined(HOST_OCTAVE)
    // > 0: an interrupt waits; < 0: the host is already handling one.
    return octave_interrupt_state > 0;
#elif defined(HOST_MATLAB)
    return utIsInterruptPending();
#elif defined(HOST_STANDIN)
    return standin::interruptPending();
#else
    return false;
#endif
}

}  // namespace

bloch::StopCheck interruptCheck()
{
    return bloch::StopCheck(pending, nullptr);
}

void raiseInterrupt()
{
#if defined(HOST_OCTAVE)
    // Octave's handler throws its interrupt exception, as an interrupt anywhere
    // in the interpreter does, once a signal is marked as caught.
    octave_signal_caught = 1;
    octave_quit();
#elif defined(HOST_STANDIN)
    standin::handleInterrupt();
#endif
    // MATLAB's interrupt stays pending for MATLAB to act on after the error.
}

}  // namespace host
