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

// The value of option `option` at argument k, a double array (else
// "notDouble") with no imaginary part other than 0 (else "badOption", naming
// the option): its values, `needed` of them at least.
const double* realOption(const Call& call, int k, const char* option, const char* name,
                         Index needed);

// The same for a value that is one number: refused ("badOption", naming the
// option) when it holds more or fewer.
double scalarOption(const Call& call, int k, const char* option, const char* name);

}  // namespace host
