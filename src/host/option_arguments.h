#pragma once

// Text arguments and name-value options ("'Step', 1e-6") after the
// positional arguments of a call.

#include <initializer_list>
#include <string>
#include <vector>

#include "call.h"

namespace host {

// Option names compare in any letter case: 'step' is 'Step'.
bool sameName(const char* given, const char* name);

// Argument k, a char row (or an empty char array): its text, refused
// ("badValue") when it holds a NUL character.
std::string textArgument(const Call& call, int k, const char* name);

// Checks that the arguments from `first` on come in pairs of an option name
// (one of `names`, in any letter case) and its value; returns, for each of
// `names`, the argument index of its value, or -1 when it is not given (the
// last of repeated ones counts).
std::vector<int> optionArguments(const Call& call, int first,
                                 std::initializer_list<const char*> names);

}  // namespace host
