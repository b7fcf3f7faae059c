#include "spin_reader.h"

#include <algorithm>
#include <cstdio>

namespace host {

namespace {

// Refuses value k of the field at index f of `spins`, SpinField `field`, of
// spin i.
[[noreturn]] void refuseSpinValue(const Records& spins, Index i, int f, int field, Index k,
                                  double v)
{
    const ValueCheck c = checkSpinValue(bloch::kSpinFields[field].values, v);
    char where[512], value[32];
    spins.label(where, sizeof where, i, f);
    formatValue(value, sizeof value, v);
    if (bloch::kSpinFields[field].rows > 1)
        spins.call().fail(c.reason, "%s value %zu is %s, %s is needed", where,
                          static_cast<std::size_t>(k + 1), value, c.needed);
    spins.call().fail(c.reason, "%s is %s, %s is needed", where, value, c.needed);
}

// Value v of a field that `values` checks: -0 as +0, false where refused.
bool checkedValue(bloch::SpinValues values, double& v)
{
    if (values == bloch::SpinValues::Any)
        return true;
    if (!checkSpinValue(values, v).ok())
        return false;
    v = withoutNegativeZero(v);
    return true;
}

// The optional fields a struct has, each checked; an element whose value is
// empty is at rest in it, as is every spin of a struct without the field. A
// field's arrays stay empty where every spin is at rest in it.
void readOptionalSpins(const Records& spins, bloch::SpinArrays& out)
{
    const Index n = out.n;
    std::vector<double> values;
    for (int field = bloch::kFirstOptionalSpinField; field < bloch::kSpinFieldCount; ++field) {
        const int f = field - bloch::kFirstOptionalSpinField;
        if (!spins.has(f))
            continue;
        const bloch::SpinFieldInfo& info = bloch::kSpinFields[field];
        const Index rows = static_cast<Index>(info.rows);
        values.assign(rows * n, info.rest);
        if (!spins.plainColumn(f, rows, values.data())) {
            values.assign(rows * n, info.rest);
            for (Index i = 0; i < n; ++i)
                if (spins.count(i, f) > 0) {
                    const double* v = spins.real(i, f, rows);
                    std::copy(v, v + rows, values.begin() + i * rows);
                }
        }
        bool still = true;
        for (Index i = 0; i < n; ++i)
            for (Index k = 0; k < rows; ++k) {
                double& v = values[i * rows + k];
                if (!checkedValue(info.values, v))
                    refuseSpinValue(spins, i, f, field, k, v);
                still = still && v == info.rest;
            }
        if (still)
            continue;
        for (Index k = 0; k < rows; ++k) {
            std::vector<double>& a = out.*info.arrays[k];
            a.resize(n);
            for (Index i = 0; i < n; ++i)
                a[i] = values[i * rows + k];
        }
    }
}

// The fields that are not optional and whose arrays `reading` fills.
template <class F>
bool forEachFilled(const SpinReading& reading, F f)
{
    for (int field = 0; field < bloch::kFirstOptionalSpinField; ++field)
        if (bloch::kSpinFields[field].arrays[0] != nullptr && bloch::fillsArrays(reading, field) &&
            !f(field, bloch::kSpinFields[field]))
            return false;
    return true;
}

// All spins a field at a time, where every value read is plain and passes
// its check (M real, so no imaginary parts to carry); false leaves the
// reading to the spin-by-spin loop, which words the first fault there is,
// spin by spin in field order, as it always has.
bool readPlainSpins(const Records& spins, const SpinReading& reading, bloch::SpinArrays& out)
{
    std::vector<double> v;
    return forEachFilled(reading, [&](int field, const bloch::SpinFieldInfo& info) {
        const Index rows = static_cast<Index>(info.rows);
        double* column = (out.*info.arrays[0]).data();
        if (rows > 1) {
            v.resize(rows * out.n);
            column = v.data();
        }
        if (!spins.plainColumn(field, rows, column))
            return false;
        for (Index i = 0; i < rows * out.n; ++i)
            if (!checkedValue(info.values, column[i]))
                return false;
        for (Index k = 0; k < rows && rows > 1; ++k) {
            std::vector<double>& a = out.*info.arrays[k];
            for (Index i = 0; i < out.n; ++i)
                a[i] = v[rows * i + k];
        }
        return true;
    });
}

}  // namespace

void readSpins(const SpinRecords& spins, const SpinReading& reading, bloch::SpinArrays& out)
{
    spins.expectCopyable();
    const Index n = spins.size();
    out.resize(n);
    if (reading.imaginaryM)
        out.resizeImaginary();
    if (readPlainSpins(spins, reading, out)) {
        readOptionalSpins(spins.optional(), out);
        return;
    }
    for (Index i = 0; i < n; ++i) {
        forEachFilled(reading, [&](int field, const bloch::SpinFieldInfo& info) {
            const Index rows = static_cast<Index>(info.rows);
            // A scalar read without asking for its data (Records::scalar).
            const double* p = rows > 1 ? spins.real(i, field, rows) : nullptr;
            for (Index k = 0; k < rows; ++k) {
                double v = p ? p[k] : spins.scalar(i, field);
                if (!checkedValue(info.values, v))
                    refuseSpinValue(spins, i, field, field, k, v);
                (out.*info.arrays[k])[i] = v;
            }
            return true;
        });
        if (reading.imaginaryM) {
            if (const double* Mi = spins.imag(i, kM, 3)) {
                out.complexM[i] = 1;
                out.Mix[i] = Mi[0];
                out.Miy[i] = Mi[1];
                out.Miz[i] = Mi[2];
            }
        }
    }
    readOptionalSpins(spins.optional(), out);
}

std::vector<double> readScalarField(const Records& spins, int field)
{
    std::vector<double> values(spins.size());
    if (spins.plainColumn(field, 1, values.data()))
        return values;
    for (Index i = 0; i < spins.size(); ++i)
        values[i] = spins.scalar(i, field);
    return values;
}

}  // namespace host
