#include "spin_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../core/transmit_gain.h"
#include "physical_values.h"

namespace host {

namespace {

// Rows of each SpinField before B1's, and B1's own count aside.
Index firstRow(int field, Index b1Rows)
{
    static const Index before[] = {0, 3, 6, 7, 8, 9, 10, 11, 12};
    return before[field] + (field > kB1 ? b1Rows - 1 : 0);
}

Index rowCount(int field, Index b1Rows)
{
    return field == kR || field == kM ? 3 : field == kB1 ? b1Rows : 1;
}

// "r (3 rows), M (3), cs, ..." for the rows up to the last field read.
void describeRows(char* out, std::size_t size, std::initializer_list<const char*> fields,
                  Index b1Rows)
{
    out[0] = '\0';
    int f = 0;
    for (const char* name : fields) {
        const char* known[] = {"r", "M", "cs", "T1", "T2", "M0", "B1", "B0", "RS"};
        char part[96];
        const Index n = rowCount(f, b1Rows);
        if (f == kB1 && b1Rows > 1)
            std::snprintf(part, sizeof part, "B1 (%zu rows, one per transmit channel)",
                          static_cast<std::size_t>(n));
        else if (f == kR)
            std::snprintf(part, sizeof part, "r (3 rows)");
        else if (n > 1)
            std::snprintf(part, sizeof part, "%s (%zu)", known[f], static_cast<std::size_t>(n));
        else
            std::snprintf(part, sizeof part, "%s%s", known[f], name ? "" : " (not read)");
        std::snprintf(out + std::strlen(out), size - std::strlen(out), "%s%s", f ? ", " : "",
                      part);
        ++f;
    }
}

}  // namespace

bool isSpinTable(const mxArray* a)
{
    return mxIsDouble(a);
}

SpinTable::SpinTable(const Call& call, int argument, std::initializer_list<const char*> fields,
                     Index b1Rows)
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
    int last = -1;
    int f = 0;
    for (const char* name : fields) {
        if (name != nullptr)
            last = f;
        ++f;
    }
    const Index needed = last < 0 ? 0 : firstRow(last, b1Rows) + rowCount(last, b1Rows);
    if (rows_ < needed) {
        char wanted[512];
        describeRows(wanted, sizeof wanted, fields, b1Rows);
        call.fail("tooShort", "%s has %zu row%s, %zu are needed, one column per spin: %s", what,
                  static_cast<std::size_t>(rows_), rows_ == 1 ? "" : "s",
                  static_cast<std::size_t>(needed), wanted);
    }
    pr_ = realParts(array_, rows_ * columns_, call.gathered());
    pi_ = imagParts(array_, rows_ * columns_, call.gathered());
}

Index SpinTable::row(int field) const
{
    return firstRow(field, b1Rows_);
}

double SpinTable::relaxationTime(Index spin, int field, const char* name) const
{
    const Index r = row(field);
    const double T = re(spin, r);
    const ValueCheck c = checkRelaxationTime(T);
    if (!c.ok()) {
        char value[32];
        formatValue(value, sizeof value, T);
        call_.fail(c.reason, "spin table: spin %zu: row %zu (%s) is %s, %s is needed",
                   static_cast<std::size_t>(spin + 1), static_cast<std::size_t>(r + 1), name, value,
                   c.needed);
    }
    return withoutNegativeZero(T);
}

void SpinTable::read(const SpinReading& reading, bloch::SpinArrays& out) const
{
    const Index n = columns_;
    out.resize(n);
    const bool imaginary = reading.imaginaryM && pi_ != nullptr;
    if (imaginary)
        out.resizeImaginary();
    const Index m = row(kM);
    for (Index i = 0; i < n; ++i) {
        out.x[i] = re(i, 0);
        out.y[i] = re(i, 1);
        out.z[i] = re(i, 2);
        out.Mx[i] = re(i, m);
        out.My[i] = re(i, m + 1);
        out.Mz[i] = re(i, m + 2);
        out.cs[i] = re(i, row(kCs));
        if (reading.relaxation) {
            out.T1[i] = relaxationTime(i, kT1, "T1");
            out.T2[i] = relaxationTime(i, kT2, "T2");
            out.M0[i] = re(i, row(kM0));
        }
        if (reading.mainField)
            out.B0[i] = re(i, row(kB0));
        if (imaginary && (im(i, m) != 0.0 || im(i, m + 1) != 0.0 || im(i, m + 2) != 0.0)) {
            out.complexM[i] = 1;
            out.Mix[i] = im(i, m);
            out.Miy[i] = im(i, m + 1);
            out.Miz[i] = im(i, m + 2);
        }
    }
}

std::vector<double> SpinTable::scalarRow(int field) const
{
    std::vector<double> values(columns_);
    const Index r = row(field);
    for (Index i = 0; i < columns_; ++i)
        values[i] = re(i, r);
    return values;
}

TransmitGains SpinTable::complexGains(int field) const
{
    TransmitGains B1{scalarRow(field), std::vector<double>(columns_, 0.0)};
    const Index r = row(field);
    for (Index i = 0; i < columns_; ++i) {
        if (im(i, r) != 0.0) {
            const bloch::PolarGain g = bloch::polarGain(re(i, r), im(i, r));
            B1.a[i] = g.a;
            B1.phi[i] = g.phi;
        }
    }
    return B1;
}

TransmitGains SpinTable::channelGains(int field, Index C) const
{
    TransmitGains B1{std::vector<double>(columns_ * C), std::vector<double>(columns_ * C)};
    const Index r = row(field);
    for (Index i = 0; i < columns_; ++i) {
        for (Index c = 0; c < C; ++c) {
            const bloch::PolarGain g = bloch::polarGain(re(i, r + c), im(i, r + c));
            B1.a[i * C + c] = g.a;
            B1.phi[i * C + c] = g.phi;
        }
    }
    return B1;
}

Owned SpinTable::after(const bloch::SpinArrays& final) const
{
    const mwSize dims[2] = {static_cast<mwSize>(rows_), static_cast<mwSize>(columns_)};
    Owned out(hostArray([&dims, this] { return newDoubleArray(2, dims, pi_ != nullptr); }));
    writeParts(out.get(), 0, rows_ * columns_, pr_, pi_);
    const Index m = row(kM);
    for (Index i = 0; i < final.n; ++i) {
        const Index at = i * rows_ + m;
        const double M[3] = {final.Mx[i], final.My[i], final.Mz[i]};
        // A complex table keeps the imaginary parts that no spin carried.
        const double Mi[3] = {final.carriesImaginary(i) ? final.Mix[i] : pi_ ? pi_[at] : 0.0,
                              final.carriesImaginary(i) ? final.Miy[i] : pi_ ? pi_[at + 1] : 0.0,
                              final.carriesImaginary(i) ? final.Miz[i] : pi_ ? pi_[at + 2] : 0.0};
        writeParts(out.get(), at, 3, M, Mi);
    }
    return out;
}

}  // namespace host
