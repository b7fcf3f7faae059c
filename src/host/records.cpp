#include "records.h"

#include <cstdio>
#include <cstring>

#include "values.h"

namespace host {

Records::Records(const Call& call, int argument, const char* role, bool single, Access access,
                 std::initializer_list<const char*> fields)
    : Records(call, argument, call.argument(argument), role, single, access, fields)
{
}

Records::Records(const Call& call, int argument, const mxArray* source, const char* role,
                 bool single, Access access, std::initializer_list<const char*> fields)
    : call_(call), array_(source), role_(role), single_(single), names_(fields)
{
    char what[64];
    std::snprintf(what, sizeof what, "argument %d (%s%s)", argument + 1, role, single ? "" : "s");
    if (!mxIsStruct(array_))
        call.fail("notStruct", "%s is %s, a struct is needed", what, mxGetClassName(array_));
    count_ = static_cast<Index>(mxGetNumberOfElements(array_));
    if (single && count_ == 0)
        call.fail("emptyStruct", "%s is an empty struct array, one element is needed", what);
    const int present = mxGetNumberOfFields(array_);
    for (std::size_t f = 0; f < names_.size(); ++f) {
        if (names_[f] == nullptr) {  // a field this reader skips, keeping the indices
            numbers_.push_back(-1);
            continue;
        }
        const int number = access == Access::ByName ? mxGetFieldNumber(array_, names_[f])
                                                    : static_cast<int>(f);
        if (access == Access::ByName && number < 0)
            call.fail("missingField", "%s has no field '%s'", what, names_[f]);
        if (access == Access::ByPosition && number >= present) {
            char order[256] = "";
            for (const char* name : names_)
                std::snprintf(order + std::strlen(order), sizeof order - std::strlen(order),
                              "%s%s", order[0] ? ", " : "", name ? name : "-");
            call.fail("tooFewFields", "%s has %d fields, %d are needed, in this order: %s", what,
                      present, static_cast<int>(names_.size()), order);
        }
        numbers_.push_back(number);
    }
}

void Records::label(char* out, std::size_t size, Index i, int f) const
{
    const char* actual = mxGetFieldNameByNumber(array_, numbers_[f]);
    char element[64] = "";
    if (!single_ || i > 0)
        std::snprintf(element, sizeof element, " %zu", static_cast<std::size_t>(i + 1));
    if (actual != nullptr && std::strcmp(actual, names_[f]) != 0)
        std::snprintf(out, size, "%s%s: field '%s' (position %d, read as '%s')", role_, element,
                      actual, numbers_[f] + 1, names_[f]);
    else
        std::snprintf(out, size, "%s%s: field '%s'", role_, element, names_[f]);
}

const mxArray* Records::field(Index i, int f) const
{
    return mxGetFieldByNumber(array_, static_cast<mwIndex>(i), numbers_[f]);
}

const mxArray* Records::doubleField(Index i, int f) const
{
    const mxArray* value = field(i, f);
    if (value != nullptr && !isRealDouble(value)) {
        char where[512];
        label(where, sizeof where, i, f);
        call_.fail("notDouble", "%s is %s%s, a double array is needed", where,
                   mxIsSparse(value) ? "sparse " : "", mxGetClassName(value));
    }
    return value;
}

bool Records::isComplex(Index i, int f) const
{
    const mxArray* value = doubleField(i, f);
    return value != nullptr && mxIsComplex(value);
}

Index Records::columns(Index i, int f) const
{
    const mxArray* value = doubleField(i, f);
    return value == nullptr ? 0 : static_cast<Index>(mxGetN(value));
}

double Records::scalar(Index i, int f) const
{
    // Checked as any field is, but read without asking for its data: a host
    // that keeps arrays its own way may convert them to hand out a pointer.
    return mxGetScalar(heldField(i, f, 1, nullptr));
}

const double* Records::real(Index i, int f, Index needed, const char* what) const
{
    const mxArray* value = heldField(i, f, needed, what);
    return needed == 0 ? nullptr : realParts(value, needed, call_.gathered());
}

const mxArray* Records::heldField(Index i, int f, Index needed, const char* what) const
{
    const mxArray* value = doubleField(i, f);
    const Index held = value == nullptr ? 0 : static_cast<Index>(mxGetNumberOfElements(value));
    if (held < needed) {
        char where[512];
        label(where, sizeof where, i, f);
        call_.fail("tooShort", "%s has %zu value%s, %zu %s needed%s%s", where,
                   static_cast<std::size_t>(held), held == 1 ? "" : "s",
                   static_cast<std::size_t>(needed), needed == 1 ? "is" : "are",
                   what ? " " : "", what ? what : "");
    }
    return value;
}

const double* Records::imag(Index i, int f, Index needed) const
{
    const mxArray* value = heldField(i, f, needed, nullptr);
    return needed == 0 ? nullptr : imagParts(value, needed, call_.gathered());
}

}  // namespace host
