#pragma once

// Reading struct-array records (spins, pulses) field by field, every read
// validated: a field that is missing, not a real double array or too short is
// rejected with a message naming the argument, the element (counted from 1, as
// the host counts) and the field.

#include <initializer_list>
#include <vector>

#include "call.h"
#include "physical_values.h"

namespace host {

enum class Access {
    ByName,      // fields found by name, in any order; others ignored
    ByPosition,  // field k is whatever stands at position k of the struct
    IfPresent,   // found by name, as ByName, but a missing one is left out (has() says so)
};

class Records {
public:
    // `role` names an element in messages ("spin" gives "spin 4: ...");
    // `single` marks a record of which only element 0 is read ("pulse: ...").
    // Checks that the argument is a struct (with an element, if single) and that every field exists: by
    // name, that each name is present; by position, that there are enough.
    // A nullptr name keeps its place in the list but is never read.
    Records(const Call& call, int argument, const char* role, bool single, Access access,
            std::initializer_list<const char*> fields);
    // The same, reading from `source`, a duplicate of that argument; messages
    // still name the argument.
    Records(const Call& call, int argument, const mxArray* source, const char* role, bool single,
            Access access, std::vector<const char*> fields);

    Index size() const { return count_; }

    // Whether field `f` is there to read (always, but IfPresent).
    bool has(int f) const { return numbers_[f] >= 0; }

    // Field `f` (index into the constructor's list) of element `i`.
    bool isComplex(Index i, int f) const;
    Index count(Index i, int f) const;  // how many values it holds
    Index columns(Index i, int f) const;  // column count, as the step count N is taken
    const mxArray* value(Index i, int f) const { return field(i, f); }  // as it stands
    double scalar(Index i, int f) const;  // real part of the first value
    // The same, refused (naming the element, the field and the value) where
    // `check` refuses it; -0 comes back as +0.
    double checkedScalar(Index i, int f, ValueCheck (*check)(double)) const;
    // The real (or imaginary, nullptr if real) parts, at least `needed` of them.
    const double* real(Index i, int f, Index needed, const char* what = nullptr) const;
    const double* imag(Index i, int f, Index needed) const;
    // The real parts of a waveform, as real(), each of the `needed` finite
    // (notFinite names the element, the field and the sample).
    const double* samples(Index i, int f, Index needed, const char* what = nullptr) const;

    // Field `f` of every element at once, where every value is plain (a real
    // double array of at least `width` values; see field_columns.h): value k
    // of element i into out[i * width + k]. False where some value is not,
    // with nothing refused: the element-by-element reads above take such
    // values, or word what is wrong with them.
    bool plainColumn(int f, Index width, double* out) const;

    // For records that come back as a copy (the spins): refuses a field the
    // host cannot copy, before any work is done, rather than fail (and leak)
    // in the middle of the host's copy.
    void expectCopyable() const;

    const mxArray* array() const { return array_; }
    const Call& call() const { return call_; }
    int fieldNumber(int f) const { return numbers_[f]; }
    // How messages name field `f` of element `i` ("pulse: field 'tp'").
    void label(char* out, std::size_t size, Index i, int f) const;

private:
    const mxArray* field(Index i, int f) const;
    const mxArray* doubleField(Index i, int f) const;
    // doubleField with at least `needed` values (nullptr only if none are).
    const mxArray* heldField(Index i, int f, Index needed, const char* what) const;
    void expectOrder(const char* what) const;

    const Call& call_;
    const mxArray* array_;
    const char* role_;
    bool single_;
    Index count_;
    std::vector<const char*> names_;
    std::vector<int> numbers_;
};

}  // namespace host
