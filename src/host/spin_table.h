#pragma once

// A spin table: a real or complex double matrix with one column per spin and
// the spin record's fields as rows, in their positional order,
//   r (3 rows), M (3), cs, T1, T2, M0, B1 (C rows: one per transmit channel,
//   1 for every simulator but SimEnsembleMultiTx), B0, RS,
// 13 rows for C = 1. A row means what the field of that name means in the
// record: complex M rows carry an imaginary magnetisation, complex B1 rows a
// complex sensitivity. The host keeps a matrix's imaginary parts for all of it
// or none, so a spin whose imaginary parts are zero counts as real there: its
// M carries no imaginary vector, its B1 keeps its sign.
//
// A table is read row by row out of one block of doubles, never as records,
// so a spin costs a few loads where a struct element costs thousands of bytes.

#include <vector>

#include "../core/spin_arrays.h"
#include "call.h"
#include "spin_reader.h"
#include "transmit_reader.h"

namespace host {

// Whether argument `a` is given as a table (a double array, not a struct).
bool isSpinTable(const mxArray* a);

class SpinTable {
public:
    // `fields` are the SpinField names a function reads, as for Records (a
    // nullptr keeps its place but is not read); `b1Rows` is C. Rejects a
    // sparse or N-dimensional array ("notDouble", "badShape") and one with
    // fewer rows than the last field read needs ("tooShort", naming the rows).
    SpinTable(const Call& call, int argument, std::initializer_list<const char*> fields,
              Index b1Rows = 1);

    Index size() const { return columns_; }

    // As readSpins, readScalarField, readComplexGains and readChannelGains do
    // for records.
    void read(const SpinReading& reading, bloch::SpinArrays& out) const;
    std::vector<double> scalarRow(int field) const;
    TransmitGains complexGains(int field) const;
    TransmitGains channelGains(int field, Index C) const;

    // The table after the pulse: the same size, real or complex as it came,
    // the M rows holding the final magnetisation (and its imaginary parts for
    // spins that carried them), every other row copied.
    Owned after(const bloch::SpinArrays& final) const;

private:
    Index row(int field) const;  // first row of a field
    // T1 or T2 of a spin, refused as a record field's would be; -0 as +0.
    double relaxationTime(Index spin, int field, const char* name) const;
    double re(Index spin, Index row) const { return pr_[spin * rows_ + row]; }
    double im(Index spin, Index row) const { return pi_ ? pi_[spin * rows_ + row] : 0.0; }

    const Call& call_;
    const mxArray* array_;
    Index rows_ = 0;
    Index columns_ = 0;
    Index b1Rows_ = 1;
    const double* pr_ = nullptr;
    const double* pi_ = nullptr;
};

}  // namespace host
