#include "spin_reader.h"

namespace host {

void readSpins(const Records& spins, const SpinReading& reading, bloch::SpinArrays& out)
{
    spins.expectCopyable();
    const Index n = spins.size();
    out.resize(n);
    if (reading.imaginaryM)
        out.resizeImaginary();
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
}

std::vector<double> readScalarField(const Records& spins, int field)
{
    std::vector<double> values(spins.size());
    for (Index i = 0; i < spins.size(); ++i)
        values[i] = spins.scalar(i, field);
    return values;
}

}  // namespace host
