// Field columns over Octave's own struct arrays: a field of every element is
// one Cell of values, read value by value with no array wrapper made for any
// of them, and written as one new Cell. A plain value is a real double
// scalar or full matrix (Octave's scalar and matrix types); every other type,
// a range or a complex value say, is left to the element-by-element reads,
// which take it as they always have.

#include <octave/oct.h>

#include <octave/ov-re-mat.h>
#include <octave/ov-scalar.h>

#include <algorithm>

#define NATIVE_MX_ARRAY mxArray_tag
#include "mex.h"
#include "native_struct.h"

#include "../../core/index.h"

// The declarations of ../field_columns.h, which names Octave's mxArray by
// its other name (mex.h) and so cannot be seen beside Octave's headers.
namespace host {
using bloch::Index;
bool readPlainColumn(const mxArray_tag* s, int field, Index n, Index width, double* out);
bool knownClassColumn(const mxArray_tag* s, int field, Index n);
bool writePlainColumn(mxArray_tag* s, int field, Index n, Index width, const double* values);
}  // namespace host

namespace {

// The matrix of a value of Octave's real double matrix type, or nullptr.
const NDArray* realMatrix(const octave_base_value* rep)
{
    if (rep->type_id() != octave_matrix::static_type_id())
        return nullptr;
    return &static_cast<const octave_matrix*>(rep)->matrix_ref();
}

bool isRealScalar(const octave_base_value* rep)
{
    return rep->type_id() == octave_scalar::static_type_id();
}

// The values of field `field` of all n elements, or nullptr.
const Cell* columnOf(const mxArray_tag* s, int field, host::Index n)
{
    const Cell* column = native::fieldColumn(s, field);
    return column != nullptr && static_cast<host::Index>(column->numel()) == n ? column
                                                                               : nullptr;
}

}  // namespace

namespace host {

bool readPlainColumn(const mxArray_tag* s, int field, Index n, Index width, double* out)
{
    const Cell* column = columnOf(s, field, n);
    if (column == nullptr)
        return false;
    for (Index i = 0; i < n; ++i) {
        const octave_base_value* rep = column->xelem(static_cast<octave_idx_type>(i)).internal_rep();
        if (isRealScalar(rep)) {
            if (width > 1)
                return false;
            out[i] = static_cast<const octave_scalar*>(rep)->octave_scalar::double_value();
            continue;
        }
        const NDArray* m = realMatrix(rep);
        if (m == nullptr || static_cast<Index>(m->numel()) < width)
            return false;
        std::copy(m->data(), m->data() + width, out + i * width);
    }
    return true;
}

bool knownClassColumn(const mxArray_tag* s, int field, Index n)
{
    const Cell* column = columnOf(s, field, n);
    if (column == nullptr)
        return false;
    for (Index i = 0; i < n; ++i) {
        const octave_value& v = column->xelem(static_cast<octave_idx_type>(i));
        const octave_base_value* rep = v.internal_rep();
        if (!isRealScalar(rep) && realMatrix(rep) == nullptr &&
            native::classIdOf(v) == mxUNKNOWN_CLASS)
            return false;
    }
    return true;
}

bool writePlainColumn(mxArray_tag* s, int field, Index n, Index width, const double* values)
{
    const Cell* column = columnOf(s, field, n);
    if (column == nullptr)
        return false;
    for (Index i = 0; i < n; ++i) {
        const NDArray* m = realMatrix(column->xelem(static_cast<octave_idx_type>(i)).internal_rep());
        if (m == nullptr || static_cast<Index>(m->numel()) != width)
            return false;
    }
    Cell fresh(column->dims());
    for (Index i = 0; i < n; ++i) {
        const octave_idx_type e = static_cast<octave_idx_type>(i);
        NDArray M(realMatrix(column->xelem(e).internal_rep())->dims());
        std::copy(values + i * width, values + (i + 1) * width, M.fortran_vec());
        // A matrix as it stands: Octave narrows only a 1 x 1 one to a scalar.
        fresh.xelem(e) = octave_value(new octave_matrix(M));
    }
    return native::replaceFieldColumn(s, field, fresh);
}

}  // namespace host
