#include "spin_reader.h"

#include <algorithm>
#include <cstdio>

namespace host {

namespace {

// Refuses value k of field f of spin i of optional fields `spins`.
[[noreturn]] void refuseSpinValue(const Records& spins, Index i, int f, int k, double v,
                                  const ValueCheck& c)
{
    const int field = bloch::kFirstOptionalSpinField + f;
    char where[512], value[32];
    spins.label(where, sizeof where, i, f);
    formatValue(value, sizeof value, v);
    if (bloch::kSpinFields[field].rows > 1)
        spins.call().fail(c.reason, "%s value %d is %s, %s is needed", where, k + 1, value,
                          c.needed);
    spins.call().fail(c.reason, "%s is %s, %s is needed", where, value, c.needed);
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
                const double v = values[i * rows + k];
                const ValueCheck c = checkSpinValue(info.values, v);
                if (!c.ok())
                    refuseSpinValue(spins, i, f, static_cast<int>(k), v, c);
                still = still && v == info.rest;
            }
        if (still)
            continue;
        for (Index k = 0; k < rows; ++k) {
            std::vector<double>& a = out.*info.arrays[k];
            a.resize(n);
            for (Index i = 0; i < n; ++i)
                a[i] = values[i * rows + k] + 0.0;  // -0 as +0
        }
    }
}

// A vector field of every spin into its three component arrays.
bool readVectorColumn(const Records& spins, int f, std::vector<double>& v,
                      std::vector<double>& x, std::vector<double>& y, std::vector<double>& z)
{
    if (!spins.plainColumn(f, 3, v.data()))
        return false;
    for (Index i = 0; i < x.size(); ++i) {
        x[i] = v[3 * i];
        y[i] = v[3 * i + 1];
        z[i] = v[3 * i + 2];
    }
    return true;
}

// A relaxation time of every spin, each passing the check checkedScalar makes.
bool readTimeColumn(const Records& spins, int f, std::vector<double>& T)
{
    if (!spins.plainColumn(f, 1, T.data()))
        return false;
    for (double& t : T) {
        if (!checkRelaxationTime(t).ok())
            return false;
        t = withoutNegativeZero(t);
    }
    return true;
}

// All spins a field at a time, where every value read is plain and passes
// its check (M real, so no imaginary parts to carry); false leaves the
// reading to the spin-by-spin loop, which words the first fault there is,
// spin by spin in field order, as it always has.
bool readPlainSpins(const Records& spins, const SpinReading& reading, bloch::SpinArrays& out)
{
    std::vector<double> v(3 * out.n);
    if (!readVectorColumn(spins, kR, v, out.x, out.y, out.z) ||
        !readVectorColumn(spins, kM, v, out.Mx, out.My, out.Mz) ||
        !spins.plainColumn(kCs, 1, out.cs.data()))
        return false;
    if (reading.relaxation &&
        (!readTimeColumn(spins, kT1, out.T1) || !readTimeColumn(spins, kT2, out.T2) ||
         !spins.plainColumn(kM0, 1, out.M0.data())))
        return false;
    return !reading.mainField || spins.plainColumn(kB0, 1, out.B0.data());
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
        const double* r = spins.real(i, kR, 3);
        const double* M = spins.real(i, kM, 3);
        out.x[i] = r[0];
        out.y[i] = r[1];
        out.z[i] = r[2];
        out.Mx[i] = M[0];
        out.My[i] = M[1];
        out.Mz[i] = M[2];
        out.cs[i] = spins.scalar(i, kCs);
        if (reading.relaxation) {
            out.T1[i] = spins.checkedScalar(i, kT1, checkRelaxationTime);
            out.T2[i] = spins.checkedScalar(i, kT2, checkRelaxationTime);
            out.M0[i] = spins.scalar(i, kM0);
        }
        if (reading.mainField)
            out.B0[i] = spins.scalar(i, kB0);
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
