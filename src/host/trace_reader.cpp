/*
 * Reads the arguments in order, so a bad f is reported ahead of a bad r, M or pulse.
 */
#include "trace_reader.h"

#include "values.h"

namespace host {

SpinTrace readSpinTrace(const Call& call)
{
    SpinTrace in;
    in.f = scalarArgument(call, 0, "f");
    in.r = vec3Argument(call, 1, "r");
    in.M = vec3Argument(call, 2, "M");
    const Records pulse(call, 3, "pulse", true, Access::ByPosition, HOST_PULSE_FIELDS);
    in.pulse = readPulse(pulse);
    return in;
}

}  // namespace host
