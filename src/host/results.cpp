#include "results.h"

#include "field_columns.h"
#include "spin_reader.h"

namespace host {

Owned newRow(Index n, bool complex)
{
    const mwSize dims[2] = {1, static_cast<mwSize>(n)};
    return Owned(hostArray([&dims, complex] { return newDoubleArray(2, dims, complex); }));
}

Owned rowOf(const std::vector<double>& re)
{
    Owned row = newRow(re.size(), false);
    writeParts(row.get(), 0, re.size(), re.data(), nullptr);
    return row;
}

Owned matrixOf(Index rows, const std::vector<double>& values)
{
    const mwSize dims[2] = {static_cast<mwSize>(rows), static_cast<mwSize>(values.size() / rows)};
    Owned m(hostArray([&dims] { return newDoubleArray(2, dims, false); }));
    writeParts(m.get(), 0, values.size(), values.data(), nullptr);
    return m;
}

Owned matrixOf(Index rows, const std::vector<double>& re, const std::vector<double>& im)
{
    const mwSize dims[2] = {static_cast<mwSize>(rows), static_cast<mwSize>(re.size() / rows)};
    Owned m(hostArray([&dims] { return newDoubleArray(2, dims, true); }));
    writeParts(m.get(), 0, re.size(), re.data(), im.data());
    return m;
}

Owned rowOf(const std::vector<double>& re, const std::vector<double>& im)
{
    Owned row = newRow(re.size(), true);
    writeParts(row.get(), 0, re.size(), re.data(), im.data());
    return row;
}

namespace {

// A new array of M's shape and complexity with M's values, but for the first
// three real parts, `re`, and, where `im` is given, the first three imaginary
// parts. M's data are read only where they survive.
mxArray* freshM(const mxArray* M, const double re[3], const double* im)
{
    const bool complex = mxIsComplex(M);
    mxArray* fresh = hostArray([M, complex] {
        return newDoubleArray(mxGetNumberOfDimensions(M), mxGetDimensions(M), complex);
    });
    const Index n = static_cast<Index>(mxGetNumberOfElements(M));
    if (n > 3)
        copyParts(M, fresh, 3, n - 3);
    // Without new imaginary parts a complex M keeps those it came in with.
    GatheredRows keep;
    writeParts(fresh, 0, 3, re, complex && !im ? imagParts(M, 3, keep) : im);
    return fresh;
}

// Every spin's M as a real triple, spin after spin; false where some spin
// carries imaginary parts.
bool realTriples(const bloch::SpinArrays& final, std::vector<double>& M)
{
    for (Index i = 0; i < final.n; ++i) {
        if (final.carriesImaginary(i))
            return false;
        M[3 * i] = final.Mx[i];
        M[3 * i + 1] = final.My[i];
        M[3 * i + 2] = final.Mz[i];
    }
    return true;
}

}  // namespace

Owned spinsAfterPulse(const SpinRecords& spins, const bloch::SpinArrays& final)
{
    const int mField = spins.fieldNumber(kM);
    Owned copy = spins.takeCopy();
    // Where every M came in as three real values and goes out so, all of
    // them at once; freshM below gives the same arrays one by one.
    std::vector<double> M(3 * final.n);
    if (realTriples(final, M) && writePlainColumn(copy.get(), mField, final.n, 3, M.data()))
        return copy;
    for (Index i = 0; i < final.n; ++i) {
        const mwIndex e = static_cast<mwIndex>(i);
        mxArray* shared = mxGetFieldByNumber(copy.get(), e, mField);
        const double re[3] = {final.Mx[i], final.My[i], final.Mz[i]};
        const double im[3] = {final.Mix.empty() ? 0.0 : final.Mix[i],
                              final.Miy.empty() ? 0.0 : final.Miy[i],
                              final.Miz.empty() ? 0.0 : final.Miz[i]};
        mxSetFieldByNumber(copy.get(), e, mField,
                           freshM(shared, re, final.carriesImaginary(i) ? im : nullptr));
        mxDestroyArray(shared);
    }
    return copy;
}

}  // namespace host
