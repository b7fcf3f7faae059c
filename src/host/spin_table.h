#pragma once

// A spin table: a real or complex double matrix with one column per spin and
// the spin record's fields as rows, in their positional order
// (core/spin_fields.h), B1 taking C rows: one per transmit channel, 1 for
// every simulator but SimEnsembleMultiTx. A row means what the field of that name means in the
// record: complex M rows carry an imaginary magnetisation, complex B1 rows a
// complex sensitivity. The host keeps a matrix's imaginary parts for all of it
// or none, so a spin whose imaginary parts are zero counts as real there: its
// M carries no imaginary vector, its B1 keeps its sign.
//
// A table is read column by column where the host keeps it, never as records
// and never copied whole: each chunk of a run reads its own spins from the
// argument and writes them into the result, on whichever thread carries it.

#include "../core/ensemble_run.h"
#include "../core/spin_arrays.h"
#include "call.h"
#include "spin_reader.h"

namespace host {

// Whether argument `a` is given as a table (a double array, not a struct).
bool isSpinTable(const mxArray* a);

class SpinTable {
public:
    // `reader` is the function's SpinReader bit, naming the fields it reads;
    // `b1Rows` is C. Rejects a sparse or N-dimensional array ("notDouble",
    // "badShape") and one with fewer rows than the last field read needs
    // ("tooShort", naming the rows). An optional field read is taken where
    // the table holds its rows; a table that ends inside them is refused
    // ("tooShort").
    SpinTable(const Call& call, int argument, unsigned reader, Index b1Rows = 1);

    Index size() const { return columns_; }
    // Whether the table holds the rows of optional field `field` (and the
    // function reads it).
    bool holds(int field) const { return holds_[field]; }

    // Spins [first, first + count) as readSpins reads records, and their
    // gains as `reading` names them; a bad T1 or T2 is refused as a record
    // field's would be. Plain memory only: any thread.
    void readChunk(const SpinReading& reading, Index first, Index count, bloch::SpinArrays& part,
                   bloch::SpinGains& gains) const;

    // A new table of the argument's size and form, its values unset, for
    // writeChunk to fill (on the calling thread).
    Owned newResult() const;

    // Columns [first, first + final.n) of the result, as the table after the
    // pulse: the M rows holding the final magnetisation (and its imaginary
    // parts for spins that carried them), every other row copied. Plain
    // memory only: any thread.
    void writeChunk(const PartsOut& out, Index first, const bloch::SpinArrays& final) const;

private:
    Index row(int field) const { return rowOf_[field]; }  // first row of a field
    // Refuses row k of a field of a spin as a record field's would be.
    [[noreturn]] void refuseValue(Index spin, int field, Index k) const;
    double re(Index spin, Index row) const { return in_.re[(spin * rows_ + row) * in_.stride]; }
    double im(Index spin, Index row) const
    {
        return in_.im ? in_.im[(spin * rows_ + row) * in_.stride] : 0.0;
    }
    void readGains(const SpinReading& reading, Index first, Index count,
                   bloch::SpinGains& gains) const;

    const Call& call_;
    const mxArray* array_;
    Index rows_ = 0;
    Index columns_ = 0;
    Index b1Rows_ = 1;
    PartsView in_;
    Index rowOf_[bloch::kSpinFieldCount] = {};
    bool holds_[bloch::kSpinFieldCount] = {};  // the optional fields read and held
};

}  // namespace host
