#pragma once

// The spin argument of a simulator that returns the spins. The argument is
// duplicated before any of its fields is read, and the fields are read from
// that copy: a host that converts a field into its own array form the first
// time it is read would otherwise convert every field of the argument, then
// copy each converted field into the duplicate and convert it back. The copy
// shares field data with the argument, so it is never written through; the
// result gets a fresh M in every element (spinsAfterPulse).

#include <vector>

#include "call.h"
#include "records.h"

namespace host {

namespace detail {
// Holds the copy; a base of SpinRecords so that it exists before the records.
struct SpinCopy {
    explicit SpinCopy(const mxArray* argument);
    // Handed over once, by a reader that is otherwise only read.
    mutable Owned copy;
};
}  // namespace detail

class SpinRecords : private detail::SpinCopy, public Records {
public:
    // As Records(call, argument, "spin", false, access, fields), read from a
    // copy of the argument; the optional fields (core/spin_fields.h) of
    // `optionalFields` are found by name, each where the struct has it.
    SpinRecords(const Call& call, int argument, Access access, std::vector<const char*> fields,
                std::vector<const char*> optionalFields = {});

    // The optional fields, field k at index k - bloch::kFirstOptionalSpinField.
    const Records& optional() const { return optional_; }

    // Hands the copy over, for the result; nothing is read after.
    Owned takeCopy() const { return std::move(copy); }

private:
    Records optional_;
};

}  // namespace host
