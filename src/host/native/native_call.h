#pragma once

// The entry of an extension in its Octave-native form: runs the gateway's
// mexFunction on Octave's arguments and turns its results back into Octave
// values (native_array.cpp).

class octave_value_list;

namespace native {

octave_value_list callGateway(const char* function, const octave_value_list& args, int nargout);

}  // namespace native
