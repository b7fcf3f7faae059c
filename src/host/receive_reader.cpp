/*
 * Turns one argument of a call into the coil sensitivities the simulation core takes. The checks
 * run from class to shape to values: the shape test yields C, from which the finiteness scan takes
 * its length and its coil and spin numbers. The result only points at the values, in the argument
 * or in the call's gathered storage, so it must not outlive the call.
 */
#include "receive_reader.h"

#include <cstdio>

#include "physical_values.h"
#include "values.h"

namespace host {

namespace {

const char* const kName = "'Receive'";

// Refuses a NaN or infinite sensitivity, naming its coil and spin.
void expectFinite(const Call& call, int k, const double* v, Index C, Index n, const char* part)
{
    const Index at = firstNotFinite(v, C * n);
    if (at == C * n)
        return;
    char value[32];
    formatValue(value, sizeof value, v[at]);
    // Values lie column by column, C to a spin: with C = 4, index 9 is coil 9 % 4 + 1 = 2 of spin
    // 9 / 4 + 1 = 3.
    call.fail("notFinite", "argument %d (%s) has %s at coil %zu, spin %zu%s, finite "
              "sensitivities are needed", k + 1, kName, value, static_cast<std::size_t>(at % C + 1),
              static_cast<std::size_t>(at / C + 1), part);
}

bool allZero(const double* v, Index n)
{
    for (Index j = 0; j < n; ++j)
        if (v[j] != 0.0)
            return false;
    return true;
}

}  // namespace

bloch::ReceiveCoils readReceive(const Call& call, int k, Index spins)
{
    if (k < 0)
        return {};
    const mxArray* a = doubleArgument(call, k, kName);
    const mwSize* dims = mxGetDimensions(a);
    const Index C = static_cast<Index>(dims[0]);
    if (mxGetNumberOfDimensions(a) != 2 || C == 0 || static_cast<Index>(dims[1]) != spins) {
        char size[64];
        describeSize(size, sizeof size, a);
        call.fail("badShape", "argument %d (%s) is %s, a C x %zu matrix is needed (one row "
                  "per receive coil, C >= 1, one column per spin)", k + 1, kName, size,
                  static_cast<std::size_t>(spins));
    }
    const Index values = C * spins;
    bloch::ReceiveCoils S;
    S.C = C;
    // With no spins a C x 0 matrix passes: C is still reported, but no data pointer is asked for.
    if (values == 0)
        return S;
    S.re = realParts(a, values, call.gathered());
    expectFinite(call, k, S.re, C, spins, "");
    if (mxIsComplex(a)) {
        const double* im = imagParts(a, values, call.gathered());
        expectFinite(call, k, im, C, spins, " in its imaginary part");
        if (!allZero(im, values))
            S.im = im;
    }
    return S;
}

}  // namespace host
