/*
 * Reads spins out of the columns of a double matrix and writes a result matrix of the same size, a
 * range of columns at a time. The constructor checks the shape once and fixes what the chunk
 * methods rely on: the pointers to the argument, the first row of each field and which optional
 * fields are present. readChunk() turns columns into one array per quantity and ends with the
 * gains; writeChunk() copies the same columns and puts the final M over them. Both are const and
 * write to the caller's buffers, so chunks with separate buffers and columns share no written
 * state.
 */
#include "spin_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../core/transmit_gain.h"
#include "physical_values.h"

namespace host {

namespace {

// "r (3 rows), M (3), cs, ..." for the rows up to the last field read.
void describeRows(char* out, std::size_t size, unsigned reader, Index b1Rows)
{
    out[0] = '\0';
    const std::vector<const char*> read = bloch::spinFieldsReadBy(reader);
    // read has an entry for each position up to the last field read, null where the function skips
    // the field: such rows are still listed, since they take up space in the column.
    for (int f = 0; f < static_cast<int>(read.size()); ++f) {
        const char* name = bloch::kSpinFields[f].name;
        const auto n = static_cast<std::size_t>(bloch::spinFieldRows(f, b1Rows));
        char part[96];
        if (f == kB1 && b1Rows > 1)
            std::snprintf(part, sizeof part, "%s (%zu rows, one per transmit channel)", name, n);
        else if (f == kR)
            std::snprintf(part, sizeof part, "%s (%zu rows)", name, n);
        else if (n > 1)
            std::snprintf(part, sizeof part, "%s (%zu)", name, n);
        else
            std::snprintf(part, sizeof part, "%s%s", name, read[f] ? "" : " (not read)");
        // snprintf cuts off at the space left and ends the text with a null, so a long list is
        // shortened and size - strlen(out) stays at least 1.
        std::snprintf(out + std::strlen(out), size - std::strlen(out), "%s%s", f ? ", " : "",
                      part);
    }
}

}  // namespace

bool isSpinTable(const mxArray* a)
{
    return mxIsDouble(a);
}

SpinTable::SpinTable(const Call& call, int argument, unsigned reader, Index b1Rows)
    : call_(call), array_(call.argument(argument)), b1Rows_(b1Rows)
{
    char what[64];
    std::snprintf(what, sizeof what, "argument %d (spin table)", argument + 1);
    if (mxIsSparse(array_))
        call.fail("notDouble", "%s is sparse double, a full double matrix is needed", what);
    if (mxGetNumberOfDimensions(array_) > 2)
        call.fail("badShape", "%s has %d dimensions, a matrix with one column per spin is needed",
                  what, static_cast<int>(mxGetNumberOfDimensions(array_)));
    rows_ = static_cast<Index>(mxGetM(array_));
    columns_ = static_cast<Index>(mxGetN(array_));
    const Index needed = bloch::spinTableRowsNeeded(reader, b1Rows);
    if (rows_ < needed) {
        char wanted[512];
        describeRows(wanted, sizeof wanted, reader, b1Rows);
        call.fail("tooShort", "%s has %zu row%s, %zu are needed, one column per spin: %s", what,
                  static_cast<std::size_t>(rows_), rows_ == 1 ? "" : "s",
                  static_cast<std::size_t>(needed), wanted);
    }
    // In place, whatever the layout: nothing of the argument is copied.
    in_ = partsOf(array_);
    // Rows are counted from 0 here: with r and M taking three rows each, M starts at row 3 and cs
    // at row 6. Fields after B1 move down as b1Rows grows.
    for (int field = 0; field < bloch::kSpinFieldCount; ++field)
        rowOf_[field] = bloch::spinFieldFirstRow(field, b1Rows);
    for (int field = bloch::kFirstOptionalSpinField; field < bloch::kSpinFieldCount; ++field) {
        const bloch::SpinFieldInfo& info = bloch::kSpinFields[field];
        // A table that stops at or before the field's first row does not hold it. For a field on
        // rows 12 to 14, counted from 0, 12 rows leave it out, 13 or 14 are refused and 15 hold
        // it.
        if (!(info.readBy & reader) || rows_ <= row(field))
            continue;
        const Index end = row(field) + bloch::spinFieldRows(field, b1Rows);
        if (rows_ < end)
            call.fail("tooShort",
                      "%s has %zu rows, %s takes rows %zu to %zu: a table holds all of them or "
                      "ends before them",
                      what, static_cast<std::size_t>(rows_), info.name,
                      static_cast<std::size_t>(row(field) + 1), static_cast<std::size_t>(end));
        holds_[field] = true;
    }
}

// Runs the check a second time, as readChunk() keeps just its verdict, to get the reason and the
// wording. Spin and row are reported counting from 1.
void SpinTable::refuseValue(Index spin, int field, Index k) const
{
    const Index r = row(field) + k;
    const double v = re(spin, r);
    const ValueCheck c = checkSpinValue(bloch::kSpinFields[field].values, v);
    char value[32];
    formatValue(value, sizeof value, v);
    call_.fail(c.reason, "spin table: spin %zu: row %zu (%s) is %s, %s is needed",
               static_cast<std::size_t>(spin + 1), static_cast<std::size_t>(r + 1),
               bloch::kSpinFields[field].name, value, c.needed);
}

void SpinTable::readChunk(const SpinReading& reading, Index first, Index count,
                          bloch::SpinArrays& part, bloch::SpinGains& gains) const
{
    // Every value of every array is written below (0 for what is not read,
    // nothing for an optional field not held), so that scratch arrays of an
    // earlier chunk serve as they are. The rows read, field after field:
    struct RowRead {
        double* to;
        Index at;  // offset in a column
        int field;
        Index k;  // row of the field
        bool checked;
    };
    RowRead plan[3 * bloch::kSpinFieldCount];
    int planned = 0;
    part.n = count;
    const Index s = in_.stride;
    for (int f = 0; f < bloch::kSpinFieldCount; ++f) {
        const bloch::SpinFieldInfo& info = bloch::kSpinFields[f];
        // An optional field is read if the constructor found its rows, whatever reading says; the
        // others go by reading.
        const bool read = info.optional ? holds_[f] : bloch::fillsArrays(reading, f);
        for (Index k = 0; k < 3 && info.arrays[k] != nullptr; ++k) {
            std::vector<double>& a = part.*info.arrays[k];
            if (!read) {
                if (info.optional)
                    a.clear();
                else
                    a.assign(count, 0.0);
                continue;
            }
            a.resize(count);
            // The pointer stays valid through the copy loop, since an array is resized before its
            // address is taken and not again until the loop is done. The offset counts doubles:
            // row 4 is at 4 with stride 1 and at 8 with stride 2.
            plan[planned++] = {a.data(), (row(f) + k) * s, f, k,
                               info.values != bloch::SpinValues::Any};
        }
    }
    const bool imaginary = reading.imaginaryM && in_.im != nullptr;
    if (imaginary) {
        part.complexM.resize(count);
        for (auto* v : {&part.Mix, &part.Miy, &part.Miz})
            v->resize(count);
    } else {
        part.complexM.clear();
    }
    const Index m = row(kM) * s;
    for (Index j = 0; j < count; ++j) {
        const Index i = first + j;
        const double* c = in_.re + i * rows_ * s;
        for (int p = 0; p < planned; ++p) {
            const RowRead& r = plan[p];
            double v = c[r.at];
            if (r.checked) {
                // -0 as +0; NaN, negative times and the like refused as a
                // record's are.
                if (!checkSpinValue(bloch::kSpinFields[r.field].values, v).ok())
                    refuseValue(i, r.field, r.k);
                v = withoutNegativeZero(v);
            }
            r.to[j] = v;
        }
        if (imaginary) {
            const double* ci = in_.im + i * rows_ * s;
            // One nonzero part is enough to carry all three; a NaN counts too, as it compares
            // unequal to zero.
            const bool carries = ci[m] != 0.0 || ci[m + s] != 0.0 || ci[m + 2 * s] != 0.0;
            part.complexM[j] = carries ? 1 : 0;
            part.Mix[j] = carries ? ci[m] : 0.0;
            part.Miy[j] = carries ? ci[m + s] : 0.0;
            part.Miz[j] = carries ? ci[m + 2 * s] : 0.0;
        }
    }
    // An optional field in which every spin of the chunk is at rest is left
    // out: its arrays empty.
    for (int f = bloch::kFirstOptionalSpinField; f < bloch::kSpinFieldCount; ++f) {
        const bloch::SpinFieldInfo& info = bloch::kSpinFields[f];
        // A field that is not held has empty arrays here, so still stays true and clearing them
        // changes nothing.
        bool still = true;
        for (Index k = 0; k < 3 && info.arrays[k] != nullptr && still; ++k)
            for (double v : part.*info.arrays[k])
                still = still && v == info.rest;
        if (still)
            for (Index k = 0; k < 3 && info.arrays[k] != nullptr; ++k)
                (part.*info.arrays[k]).clear();
    }
    readGains(reading, first, count, gains);
}

void SpinTable::readGains(const SpinReading& reading, Index first, Index count,
                          bloch::SpinGains& gains) const
{
    const Index r = row(kB1);
    switch (reading.transmit) {
    case Transmit::None:
        break;
    case Transmit::Real:
        gains.a.resize(count);
        for (Index j = 0; j < count; ++j)
            gains.a[j] = re(first + j, r);
        break;
    case Transmit::Complex:
        gains.a.resize(count);
        // Zeroed because gains may still hold the phases of an earlier chunk and the loop sets phi
        // for complex values alone.
        gains.phi.assign(count, 0.0);
        // polarGain() is used just where there is an imaginary part, so a negative real B1 keeps
        // its sign: -0.5 with imaginary part 0 gives a = -0.5 and phi = 0.
        for (Index j = 0; j < count; ++j) {
            gains.a[j] = re(first + j, r);
            if (im(first + j, r) != 0.0) {
                const bloch::PolarGain g = bloch::polarGain(re(first + j, r), im(first + j, r));
                gains.a[j] = g.a;
                gains.phi[j] = g.phi;
            }
        }
        break;
    case Transmit::Channels: {
        const Index C = b1Rows_;
        gains.a.resize(count * C);
        gains.phi.resize(count * C);
        // The gains of one spin lie together: with C = 4, channel 1 of spin 2 goes to index 9.
        // Here every value goes through polarGain(), real ones included.
        for (Index j = 0; j < count; ++j)
            for (Index c = 0; c < C; ++c) {
                const bloch::PolarGain g =
                    bloch::polarGain(re(first + j, r + c), im(first + j, r + c));
                gains.a[j * C + c] = g.a;
                gains.phi[j * C + c] = g.phi;
            }
        break;
    }
    }
    if (reading.receive) {
        gains.RS.resize(count);
        for (Index j = 0; j < count; ++j)
            gains.RS[j] = re(first + j, row(kRS));
    }
}

Owned SpinTable::newResult() const
{
    const mwSize dims[2] = {static_cast<mwSize>(rows_), static_cast<mwSize>(columns_)};
    // The result is complex exactly when the argument is, which lets writeChunk() copy both with
    // one layout.
    const bool complex = in_.im != nullptr;
    return Owned(hostArray([&dims, complex] { return newDoubleArray(2, dims, complex); }));
}

void SpinTable::writeChunk(const PartsOut& out, Index first, const bloch::SpinArrays& final) const
{
    // The chunk's columns as they came, in one block (pairs and all where
    // the host interleaves them), then the final M over them.
    const Index k0 = first * rows_;
    const Index n = final.n * rows_;
    // Imaginary parts one double after the real ones mean interleaved pairs, which go over as one
    // block of double width. With 10 rows, first = 5 and 2 spins, k0 is 50 and n is 20, so 40
    // doubles are copied from offset 100.
    if (in_.im == nullptr || in_.im == in_.re + 1) {
        const Index w = in_.im ? 2 : 1;
        if (n > 0)
            std::memcpy(out.re + w * k0, in_.re + w * k0, sizeof(double) * w * n);
    } else if (n > 0) {
        std::memcpy(out.re + k0, in_.re + k0, sizeof(double) * n);
        std::memcpy(out.im + k0, in_.im + k0, sizeof(double) * n);
    }
    const Index m = row(kM);
    const Index s = out.stride;
    for (Index j = 0; j < final.n; ++j) {
        const Index at = ((first + j) * rows_ + m) * s;
        out.re[at] = final.Mx[j];
        out.re[at + s] = final.My[j];
        out.re[at + 2 * s] = final.Mz[j];
        // A complex table keeps the imaginary parts that no spin carried.
        if (final.carriesImaginary(j)) {
            out.im[at] = final.Mix[j];
            out.im[at + s] = final.Miy[j];
            out.im[at + 2 * s] = final.Miz[j];
        }
    }
}

}  // namespace host
