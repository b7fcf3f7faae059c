/*
 * Reads the motion struct of a call into a bloch::BulkMotion and applies it to a pulse's steps.
 * Each field passes the same stages: type, then shape, then finite values, then its own rule, and
 * only then is it copied into the result. The times come first because their count fixes the size
 * that the translations and rotations must have. The first violation leaves through Call::fail, so
 * no partly read motion is returned.
 */
#include "motion_reader.h"

#include <cmath>
#include <cstdio>

#include "message_text.h"
#include "numeric_data.h"
#include "physical_values.h"

namespace host {

namespace {

const char* const kName = "'Motion'";

// A rotation's R^T*R may differ from the identity by this much, and its
// determinant from 1: room for matrices written out to six digits or so.
const double kRotationTolerance = 1e-6;

// What a refusal has to name, kept together: the call, the zero-based argument index (messages
// print k + 1), the field's name and its value. It only refers to the call and the array and owns
// neither.
struct Field {
    const Call& call;
    int k;
    const char* name;
    const mxArray* value;
};

[[noreturn]] void refuseSize(const Field& f, const char* needed)
{
    char size[64];
    describeSize(size, sizeof size, f.value);
    f.call.fail("badShape", "argument %d (%s): field '%s' is %s, %s is needed", f.k + 1, kName,
                f.name, size, needed);
}

// Field `name` of the struct as a real full double array; nullptr where the
// struct has no such field and it may be left out.
const mxArray* doubleField(const Call& call, int k, const char* name, bool needed)
{
    const mxArray* m = call.argument(k);
    const mxArray* value = mxGetField(m, 0, name);
    // Absence is tested before the type, since the mx queries below need an array. An optional
    // field that is absent returns nullptr, which the caller has to handle.
    if (value == nullptr) {
        if (needed)
            call.fail("missingField", "argument %d (%s) has no field '%s'", k + 1, kName, name);
        return nullptr;
    }
    if (!mxIsDouble(value) || mxIsSparse(value) || mxIsComplex(value)) {
        char cls[96];
        describeClass(cls, sizeof cls, value);
        call.fail("notDouble", "argument %d (%s): field '%s' is %s%s, a real double array is "
                  "needed", k + 1, kName, name, mxIsComplex(value) ? "complex " : "", cls);
    }
    return value;
}

// The values of a field, refused where one is NaN or infinite, naming the
// sample (a column: `per` values a sample).
const double* finiteValues(const Field& f, Index count, Index per)
{
    const double* v = realParts(f.value, count, f.call.gathered());
    // `at` counts single values, while the message counts samples from 1. For translations per is
    // 3, so a NaN at index 7 is reported at sample 7 / 3 + 1 = 3.
    const Index at = firstNotFinite(v, count);
    if (at < count) {
        char value[32];
        formatValue(value, sizeof value, v[at]);
        f.call.fail("notFinite", "argument %d (%s): field '%s' has %s at sample %zu (of %zu), "
                    "finite values are needed", f.k + 1, kName, f.name, value,
                    static_cast<std::size_t>(at / per + 1), static_cast<std::size_t>(count / per));
    }
    return v;
}

// The host drops trailing dimensions of size 1, so a 3 x 3 x 1 array arrives as 3 x 3. A
// two-dimensional array therefore matches only when one page is wanted, and dims[2] is read only
// when it exists.
bool hasSize(const mxArray* a, mwSize rows, mwSize columns, mwSize pages)
{
    const mwSize n = mxGetNumberOfDimensions(a);
    const mwSize* dims = mxGetDimensions(a);
    if (n > 3 || (n < 3 && pages != 1))
        return false;
    return dims[0] == rows && dims[1] == columns && (n < 3 || dims[2] == pages);
}

void readTimes(const Call& call, int k, bloch::BulkMotion& m)
{
    const Field f{call, k, "t", doubleField(call, k, "t", true)};
    const mxArray* t = f.value;
    // The shape is settled before any value is read, so K is at least 1 from here on. A column of
    // times is refused, not transposed.
    if (mxGetNumberOfDimensions(t) != 2 || mxGetM(t) != 1 || mxGetN(t) == 0)
        refuseSize(f, "a 1 x K row of sample times (K >= 1)");
    const Index K = static_cast<Index>(mxGetN(t));
    const double* v = finiteValues(f, K, 1);
    // Equal neighbours are refused as well as falling ones: 0, 1, 1 fails at sample 3. NaN is
    // already excluded, and a single time has nothing to compare with.
    for (Index j = 1; j < K; ++j)
        if (!(v[j] > v[j - 1]))
            call.fail("notIncreasing", "argument %d (%s): field 't' is not strictly increasing: "
                      "sample %zu (%g s) does not come after sample %zu (%g s)", k + 1, kName,
                      static_cast<std::size_t>(j + 1), v[j], static_cast<std::size_t>(j), v[j - 1]);
    m.t.assign(v, v + K);
}

void readTranslations(const Call& call, int k, bloch::BulkMotion& m)
{
    const Field f{call, k, "d", doubleField(call, k, "d", true)};
    // The sample count comes from the motion itself, so readTimes must have filled it before this
    // runs.
    const Index K = m.samples();
    char needed[96];
    std::snprintf(needed, sizeof needed, "a 3 x %zu matrix (one column per sample of t)",
                  static_cast<std::size_t>(K));
    if (!hasSize(f.value, 3, static_cast<mwSize>(K), 1))
        refuseSize(f, needed);
    const double* v = finiteValues(f, 3 * K, 3);
    m.d.assign(v, v + 3 * K);
}

// The largest |(R^T R - I)(i, j)| of a 3 x 3 matrix, column after column.
double orthonormalError(const double* R)
{
    double most = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Dot product of columns i and j, which is entry (i, j) of R^T R. It should be 1 for a
            // column with itself and 0 for two different columns.
            const double dot = R[3 * i] * R[3 * j] + R[3 * i + 1] * R[3 * j + 1] +
                               R[3 * i + 2] * R[3 * j + 2];
            most = std::fmax(most, std::fabs(dot - (i == j ? 1.0 : 0.0)));
        }
    return most;
}

double determinant(const double* R)
{
    // Expansion along the first row, which in column-major storage is R[0], R[3] and R[6].
    return R[0] * (R[4] * R[8] - R[7] * R[5]) - R[3] * (R[1] * R[8] - R[7] * R[2]) +
           R[6] * (R[1] * R[5] - R[4] * R[2]);
}

void readRotations(const Call& call, int k, bloch::BulkMotion& m)
{
    const Field f{call, k, "R", doubleField(call, k, "R", false)};
    // A missing or empty R is accepted and leaves m.R as it was, so the motion carries
    // translations only.
    if (f.value == nullptr || mxIsEmpty(f.value))
        return;
    const Index K = m.samples();
    char needed[96];
    std::snprintf(needed, sizeof needed, "a 3 x 3 x %zu array (one rotation per sample of t)",
                  static_cast<std::size_t>(K));
    if (!hasSize(f.value, 3, 3, static_cast<mwSize>(K)))
        refuseSize(f, needed);
    const double* v = finiteValues(f, 9 * K, 9);
    for (Index j = 0; j < K; ++j) {
        // Both measures are needed. The mirror diag(1, 1, -1) has orthonormal columns and error 0,
        // yet its determinant is -1, so only the second test refuses it. A matrix scaled by 2
        // gives R^T R = 4I and fails the first with error 3.
        const double error = orthonormalError(v + 9 * j);
        const double det = determinant(v + 9 * j);
        if (error > kRotationTolerance)
            call.fail("notRotation", "argument %d (%s): field 'R', sample %zu is no rotation: "
                      "R'*R differs from the identity by %g (at most %g is taken)", k + 1,
                      kName, static_cast<std::size_t>(j + 1), error, kRotationTolerance);
        if (std::fabs(det - 1.0) > kRotationTolerance)
            call.fail("notRotation", "argument %d (%s): field 'R', sample %zu is no rotation: "
                      "its determinant is %g, 1 is needed (a reflection is no motion)", k + 1,
                      kName, static_cast<std::size_t>(j + 1), det);
    }
    m.R.assign(v, v + 9 * K);
}

}  // namespace

bloch::BulkMotion readMotion(const Call& call, int k)
{
    const mxArray* a = call.argument(k);
    if (!mxIsStruct(a)) {
        char cls[96];
        describeClass(cls, sizeof cls, a);
        call.fail("notStruct", "argument %d (%s) is %s, a struct with fields t, d (and R) is "
                  "needed", k + 1, kName, cls);
    }
    // The fields are read from element 0 alone, so a longer struct array is refused instead of
    // having its other elements ignored, and an empty one has no element to read.
    if (mxGetNumberOfElements(a) != 1) {
        char size[64];
        describeSize(size, sizeof size, a);
        call.fail("badShape", "argument %d (%s) is a %s struct array, one struct is needed",
                  k + 1, kName, size);
    }
    bloch::BulkMotion m;
    readTimes(call, k, m);
    readTranslations(call, k, m);
    readRotations(call, k, m);
    return m;
}

bloch::MovedPulse movedPulse(const Call& call, int k, const bloch::PulseSteps& pulse)
{
    // A negative index means that no motion was given. The steps are then passed on unchanged, so
    // callers can use the result the same way in both cases.
    if (k < 0) {
        bloch::MovedPulse still;
        still.steps = pulse;
        return still;
    }
    return bloch::movePulse(pulse, readMotion(call, k));
}

}  // namespace host
