/*
 * Opens a struct array argument and reads its fields with checks, one value at a time or a whole
 * column at once. The constructor settles which field number each expected name stands for and
 * keeps it in numbers_, index for index with names_; the reads by index go through that table.
 * Numeric reads are layered: field fetches, doubleField checks the class, heldField checks the
 * length, and real, imag, samples and scalar build on that. The code relies on call.fail not
 * returning, since it goes on afterwards as if the check had held.
 */
#include "records.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "field_columns.h"
#include "values.h"

namespace host {

namespace {

// "r, M, cs, T1, T2, M0, B1, B0", a skipped position as "-".
void listOrder(char* out, std::size_t size, const std::vector<const char*>& names)
{
    out[0] = '\0';
    // Each pass prints at the present end of the text with only the room left, so a long list is
    // cut short instead of overrunning out. The empty string set first is what strlen and the
    // comma test start from.
    for (const char* name : names)
        std::snprintf(out + std::strlen(out), size - std::strlen(out), "%s%s",
                      out[0] ? ", " : "", name ? name : "-");
}

int positionOf(const std::vector<const char*>& names, const char* name)
{
    for (std::size_t g = 0; g < names.size(); ++g)
        if (names[g] != nullptr && std::strcmp(names[g], name) == 0)
            return static_cast<int>(g);
    return -1;
}

}  // namespace

Records::Records(const Call& call, int argument, const char* role, bool single, Access access,
                 std::initializer_list<const char*> fields)
    : Records(call, argument, call.argument(argument), role, single, access, fields)
{
}

Records::Records(const Call& call, int argument, const mxArray* source, const char* role,
                 bool single, Access access, std::vector<const char*> fields)
    : call_(call), array_(source), role_(role), single_(single), names_(std::move(fields))
{
    char what[64];
    std::snprintf(what, sizeof what, "argument %d (%s%s)", argument + 1, role, single ? "" : "s");
    if (!mxIsStruct(array_)) {
        char cls[96];
        describeClass(cls, sizeof cls, array_);
        call.fail("notStruct", "%s is %s, a struct is needed", what, cls);
    }
    count_ = static_cast<Index>(mxGetNumberOfElements(array_));
    if (single && count_ == 0)
        call.fail("emptyStruct", "%s is an empty struct array, one element is needed", what);
    const int present = mxGetNumberOfFields(array_);
    for (std::size_t f = 0; f < names_.size(); ++f) {
        if (names_[f] == nullptr) {  // a field this reader skips, keeping the indices
            numbers_.push_back(-1);
            continue;
        }
        // By position the number is simply f, whatever the field is called; otherwise it is looked
        // up, and is -1 when the name is absent. Under IfPresent neither refusal below applies, so
        // that -1 is stored and has() reports it.
        const int number = access == Access::ByPosition ? static_cast<int>(f)
                                                        : mxGetFieldNumber(array_, names_[f]);
        if (access == Access::ByName && number < 0)
            call.fail("missingField", "%s has no field '%s'", what, names_[f]);
        // Only a position that is read can fail here: a struct of 7 fields passes an 8-name list
        // whose last name is nullptr, since that entry never gets this far.
        if (access == Access::ByPosition && number >= present) {
            char order[256];
            listOrder(order, sizeof order, names_);
            call.fail("tooFewFields", "%s has %d field%s, %d are needed, in this order: %s", what,
                      present, present == 1 ? "" : "s", static_cast<int>(names_.size()), order);
        }
        numbers_.push_back(number);
    }
    // Left until the loop has shown that every named position exists in the struct.
    if (access == Access::ByPosition)
        expectOrder(what);
}

// Read by position, a struct whose fields carry the expected names in
// another order would be read wrongly without a word (T1 taken as T2, the
// result written into r): a field that stands where another expected field is
// read is refused. Names that none of the expected ones match are read by
// position as they stand.
void Records::expectOrder(const char* what) const
{
    for (std::size_t f = 0; f < names_.size(); ++f) {
        if (names_[f] == nullptr)
            continue;
        const char* actual = mxGetFieldNameByNumber(array_, static_cast<int>(f));
        if (actual == nullptr || std::strcmp(actual, names_[f]) == 0)
            continue;
        // With T1 and T2 expected at positions 4 and 5 but swapped in the struct, f = 3 finds
        // 'T2', wanted is 4, and the message names positions 4 and 5. A name that is not in the
        // list gives -1 and is let through.
        const int wanted = positionOf(names_, actual);
        if (wanted < 0)
            continue;
        char order[256];
        listOrder(order, sizeof order, names_);
        call_.fail("fieldOrder",
                   "%s has field '%s' at position %zu, where '%s' is read (fields are read by "
                   "position, '%s' at position %d); the order needed is %s, and orderfields "
                   "puts a struct's fields into a given order",
                   what, actual, f + 1, names_[f], actual, wanted + 1, order);
    }
}

// Field f must be one that is read and present, since both its number and its name are used.
// Element 3 of role "spin" gives "spin 4: field 'T1'"; a single record drops the number for
// element 0. If the struct's own name differs, as reading by position allows, both names and the
// position are given.
void Records::label(char* out, std::size_t size, Index i, int f) const
{
    const char* actual = mxGetFieldNameByNumber(array_, numbers_[f]);
    char element[64] = "";
    if (!single_ || i > 0)
        std::snprintf(element, sizeof element, " %zu", static_cast<std::size_t>(i + 1));
    if (actual != nullptr && std::strcmp(actual, names_[f]) != 0) {
        char given[96];
        shortName(given, sizeof given, actual);
        std::snprintf(out, size, "%s%s: field '%s' (position %d, read as '%s')", role_, element,
                      given, numbers_[f] + 1, names_[f]);
    }
    else
        std::snprintf(out, size, "%s%s: field '%s'", role_, element, names_[f]);
}

void Records::expectCopyable() const
{
#if defined(HOST_OCTAVE)
    // An object that the host cannot copy fails the copy of the whole
    // struct half made, and what it made is lost (hostCanCopy).
    const int fields = mxGetNumberOfFields(array_);
    // All the struct's fields are gone through, not just those in names_, because the copy takes
    // the whole struct. The element by element search runs only if knownClassColumn does not
    // settle some column.
    bool known = true;
    for (int f = 0; f < fields && known; ++f)
        known = knownClassColumn(array_, f, count_);
    if (known)
        return;
    for (Index i = 0; i < count_; ++i)
        for (int f = 0; f < fields; ++f) {
            const mxArray* value = mxGetFieldByNumber(array_, static_cast<mwIndex>(i), f);
            if (value != nullptr && !hostCanCopy(value)) {
                char element[64] = "", name[96], cls[96];
                if (!single_ || i > 0)
                    std::snprintf(element, sizeof element, " %zu", static_cast<std::size_t>(i + 1));
                shortName(name, sizeof name, mxGetFieldNameByNumber(array_, f));
                shortName(cls, sizeof cls, mxGetClassName(value));
                call_.fail("notCopyable",
                           "%s%s: field '%s' holds an object of class %s, which the host cannot "
                           "copy into the result; remove the field (rmfield) for this call",
                           role_, element, name, cls);
            }
        }
#endif
}

bool Records::plainColumn(int f, Index width, double* out) const
{
    return readPlainColumn(array_, numbers_[f], count_, width, out);
}

const mxArray* Records::field(Index i, int f) const
{
    // A field never set in this element comes back as null, which doubleField lets through and the
    // counts take as no values.
    return mxGetFieldByNumber(array_, static_cast<mwIndex>(i), numbers_[f]);
}

const mxArray* Records::doubleField(Index i, int f) const
{
    const mxArray* value = field(i, f);
    if (value != nullptr && !isRealDouble(value)) {
        char where[512], cls[96];
        label(where, sizeof where, i, f);
        describeClass(cls, sizeof cls, value);
        call_.fail("notDouble", "%s is %s, a double array is needed", where, cls);
    }
    return value;
}

bool Records::isComplex(Index i, int f) const
{
    const mxArray* value = doubleField(i, f);
    return value != nullptr && mxIsComplex(value);
}

Index Records::count(Index i, int f) const
{
    const mxArray* value = doubleField(i, f);
    return value == nullptr ? 0 : static_cast<Index>(mxGetNumberOfElements(value));
}

Index Records::columns(Index i, int f) const
{
    const mxArray* value = doubleField(i, f);
    // mxGetN multiplies all dimensions after the first: a 1 x 200 row gives 200, a 200 x 1 column
    // gives 1.
    return value == nullptr ? 0 : static_cast<Index>(mxGetN(value));
}

double Records::scalar(Index i, int f) const
{
    // Checked as any field is, but read without asking for its data: a host
    // that keeps arrays its own way may convert them to hand out a pointer.
    return mxGetScalar(heldField(i, f, 1, nullptr));
}

double Records::checkedScalar(Index i, int f, ValueCheck (*check)(double)) const
{
    const double v = scalar(i, f);
    const ValueCheck c = check(v);
    if (!c.ok()) {
        char where[512], value[32];
        label(where, sizeof where, i, f);
        formatValue(value, sizeof value, v);
        call_.fail(c.reason, "%s is %s, %s is needed", where, value, c.needed);
    }
    return withoutNegativeZero(v);
}

const double* Records::real(Index i, int f, Index needed, const char* what) const
{
    const mxArray* value = heldField(i, f, needed, what);
    // With needed = 0 the class is still checked, but no pointer is asked for, as the field may be
    // unset and value null.
    return needed == 0 ? nullptr : realParts(value, needed, call_.gathered());
}

const double* Records::samples(Index i, int f, Index needed, const char* what) const
{
    const double* v = real(i, f, needed, what);
    char where[512];
    label(where, sizeof where, i, f);
    expectFiniteSamples(call_, v, needed, where);
    return v;
}

const mxArray* Records::heldField(Index i, int f, Index needed, const char* what) const
{
    const mxArray* value = doubleField(i, f);
    // An unset field counts as 0 values, so with needed at 1 or more the result is never null,
    // which scalar, real and imag depend on. Extra values are accepted. A pulse whose Gx holds one
    // value where 200 are needed gives "pulse: field 'Gx' has 1 value, 200 are needed".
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
