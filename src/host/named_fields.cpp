/*
 * Builds host structs from arrays already made, or from a host-free description of named fields. A
 * description is walked value by value through valueOf, which calls structOf again for a nested
 * struct, so any depth is handled by recursion. The finished arrays then go to the FieldArrays
 * overload, which creates the struct and releases each array into it.
 */
#include "named_fields.h"

#include "results.h"

namespace host {

namespace {
Owned emptyStructOf(const bloch::NamedFields& fields)
{
    // The pointers borrow the strings in fields, which must stay unchanged until the struct is
    // made.
    std::vector<const char*> names;
    for (const auto& field : fields.fields)
        names.push_back(field.first.c_str());
    return Owned(checkedArray(
        mxCreateStructMatrix(0, 0, static_cast<int>(names.size()), names.data())));
}

Owned valueOf(const bloch::NamedValue& v)
{
    switch (v.kind) {
    case bloch::NamedValue::Kind::Text:
        return Owned(checkedArray(mxCreateString(v.text.c_str())));
    case bloch::NamedValue::Kind::Fields:
        // Even with no elements, nested must hold one entry, since its field names shape the 0 x 0
        // struct.
        if (v.noElements)
            return emptyStructOf(v.nested.front());
        return structOf(v.nested.front());
    case bloch::NamedValue::Kind::Row:
    default:
        if (v.rows > 1)
            return matrixOf(v.rows, v.row);
        return rowOf(v.row);
    }
}
}  // namespace

Owned structOf(FieldArrays fields)
{
    std::vector<const char*> names;
    for (const auto& field : fields)
        names.push_back(field.first.c_str());
    Owned s(checkedArray(
        mxCreateStructMatrix(1, 1, static_cast<int>(names.size()), names.data())));
    // Field k was created from names[k], so position alone pairs arrays with names.
    for (std::size_t k = 0; k < fields.size(); ++k)
        mxSetFieldByNumber(s.get(), 0, static_cast<int>(k), fields[k].second.release());
    return s;
}

Owned structArrayOf(std::vector<FieldArrays> elements)
{
    std::vector<const char*> names;
    // The first element names the fields for all, so elements must not be empty.
    for (const auto& field : elements.front())
        names.push_back(field.first.c_str());
    Owned s(checkedArray(mxCreateStructMatrix(1, elements.size(),
                                              static_cast<int>(names.size()), names.data())));
    // Values are matched by position, not name: 3 elements of 2 fields release 6 arrays.
    for (std::size_t e = 0; e < elements.size(); ++e)
        for (std::size_t k = 0; k < names.size(); ++k)
            mxSetFieldByNumber(s.get(), e, static_cast<int>(k), elements[e][k].second.release());
    return s;
}

Owned structOf(const bloch::NamedFields& fields)
{
    // Every value is made before the struct takes any: a failure on the way
    // leaves nothing behind.
    FieldArrays arrays;
    for (const auto& [name, value] : fields.fields)
        arrays.emplace_back(name, valueOf(value));
    return structOf(std::move(arrays));
}

}  // namespace host
